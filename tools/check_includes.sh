#!/usr/bin/env bash
# Checks that the project's own includes keep the folders' layering:
#   - no file includes one from a higher floor, nor from another room of
#     its own floor: the floors are the table
#     of HACKING.md, read from there, with tests/, tools/, bench/ and fuzz/
#     above them all;
#   - every folder of the program's code is a room on one of those floors;
#     a unit test (foo_test.cc) beside its folder may include the tests'
#     own helpers from tests/ as well;
#   - no two files include each other, directly or through others. A header
#     and its source (foo.h, foo.cc) are one unit here: foo.cc including
#     bar.h while bar.cc includes foo.h is a circle between foo and bar.
#     With --files, each file is its own unit, and only includes that lead
#     from a file back to itself count.
# Prints each offending include and exits 1 when there is one.
#
#   tools/check_includes.sh [--files]
set -euo pipefail
cd "$(dirname "$0")/.."
byFile=${1:-}

# The floors, read from HACKING.md's table ("| floor | `room/` | ..."); the
# rooms that stand above them all (tests, tools, bench, fuzz) come after.
declare -A floorOf=()
top=0
while read -r floor room; do
  floorOf[$room]=$floor
  [ "$floor" -ge "$top" ] && top=$((floor + 1))
done < <(sed -n 's/^| \([0-9][0-9]*\) | `\([a-z_]*\)\/` |.*/\1 \2/p' HACKING.md)
if [ ${#floorOf[@]} -eq 0 ]; then
  echo "HACKING.md lists no floors"
  exit 1
fi
level() {
  local room=${1%%/*}
  if [ -n "${floorOf[$room]:-}" ]; then
    echo "${floorOf[$room]}"
  else
    echo "$top"
  fi
}
unitOf() {
  if [ "$byFile" = --files ]; then
    echo "$1"
    return
  fi
  local name=${1%.h}
  echo "${name%.cc}"
}

declare -A known=() next=() via=() state=()
mapfile -t files < <(git ls-files --cached --others --exclude-standard -- '*.h' '*.cc' | sort -u)
for file in "${files[@]}"; do
  [ -f "$file" ] && known[$file]=1
done

failed=0
# A folder of the program's code that is on no floor has no place yet.
declare -A unplaced=()
for file in "${files[@]}"; do
  [ -n "${known[$file]:-}" ] || continue
  room=${file%%/*}
  case $room in tests | tools | bench | fuzz) continue ;; esac
  if [ "$room" != "$file" ] && [ -z "${floorOf[$room]:-}" ] && [ -z "${unplaced[$room]:-}" ]; then
    unplaced[$room]=1
    echo "$room/ is on no floor of HACKING.md"
    failed=1
  fi
done
for file in "${files[@]}"; do
  [ -n "${known[$file]:-}" ] || continue
  while IFS= read -r included; do
    [ -n "${known[$included]:-}" ] || continue  # not one of ours
    # A room below the top takes nothing from another room of its own floor.
    fileLevel=$(level "$file")
    includedLevel=$(level "$included")
    if { [ "$includedLevel" -gt "$fileLevel" ] ||
         { [ "$includedLevel" -eq "$fileLevel" ] && [ "$fileLevel" -lt "$top" ] &&
           [ "${included%%/*}" != "${file%%/*}" ]; }; } &&
       ! [[ $file == *_test.cc && $included == tests/* ]]; then
      echo "$file includes $included: ${file%%/*}/ may not include from ${included%%/*}/"
      failed=1
    fi
    from=$(unitOf "$file")
    to=$(unitOf "$included")
    [ "$from" != "$to" ] || continue
    [ -n "${via[$from>$to]:-}" ] || next[$from]+="$to "
    via[$from>$to]+="  $file includes $included"$'\n'
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
done

# A depth-first walk over the units: an include that leads back to a unit
# still on the path closes a circle.
path=()
walk() {
  local unit=$1 to i
  state[$unit]=open
  path+=("$unit")
  for to in ${next[$unit]:-}; do
    if [ "${state[$to]:-}" = open ]; then
      for ((i = 0; i < ${#path[@]}; ++i)); do [ "${path[i]}" = "$to" ] && break; done
      local circle=("${path[@]:i}" "$to") chain
      chain=$(printf ' -> %s' "${circle[@]}")
      echo "include circle: ${chain# -> }"
      for ((i = 0; i + 1 < ${#circle[@]}; ++i)); do printf '%s' "${via[${circle[i]}>${circle[i + 1]}]}"; done
      failed=1
    elif [ -z "${state[$to]:-}" ]; then
      walk "$to"
    fi
  done
  state[$unit]=done
  unset 'path[-1]'
}
while IFS= read -r unit; do
  [ -n "${state[$unit]:-}" ] || walk "$unit"
done < <(printf '%s\n' "${!next[@]}" | sort)

if [ "$failed" -eq 0 ]; then echo "includes: the layering holds, no circles"; fi
exit "$failed"
