#!/usr/bin/env bash
# Checks that the project's own includes keep the folders' layering:
#   - no file includes one from a higher floor (the floors of HACKING.md,
#     from the top: driver -> loop -> commands -> console -> run -> edits
#     -> documents -> saved_game -> history -> records -> files -> process
#     -> bits, with text/ beside bits at the bottom and tests/, tools/,
#     bench/ and fuzz/ above all);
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

level() {
  case ${1%%/*} in
    bits | text) echo 0 ;;
    process) echo 1 ;;
    files) echo 2 ;;
    records) echo 3 ;;
    history) echo 4 ;;
    saved_game) echo 5 ;;
    documents) echo 6 ;;
    edits) echo 7 ;;
    run) echo 8 ;;
    console) echo 9 ;;
    commands) echo 10 ;;
    loop) echo 11 ;;
    driver) echo 12 ;;
    *) echo 13 ;;
  esac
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
for file in "${files[@]}"; do
  [ -n "${known[$file]:-}" ] || continue
  while IFS= read -r included; do
    [ -n "${known[$included]:-}" ] || continue  # not one of ours
    if [ "$(level "$included")" -gt "$(level "$file")" ] &&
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
