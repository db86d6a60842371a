#!/bin/bash
# Runs the example command lines of the README and of the manual page as
# they are written there, one after the other as a reader would, on copies
# of the sample saved game, and checks that each ends with status 0 (or 1
# for --diff, which says so that the games differ).
#
# The README's lines are those of its sh blocks, run from a folder laid out
# as a fresh clone after the build (build/tavrin, build/sample.sav,
# tools/heal_party.tvr), where no other tavrin is on PATH: a line that
# calls an installed tavrin fails. The set-up, build and package steps
# (apt-get, and the cmake and ctest at the start of a line) are left out,
# as the tests' own build has done them. Where a plain block follows an sh
# block, it is what the block's lines print on standard output, exactly.
# Outside build/, they leave the clone as it was.
#
# The manual page's lines are the indented lines of its EXAMPLES as mandoc
# renders them, run with the installed program first on PATH and the
# examples of the package where the install put them; "TAVR> " lines are
# typed at the keyboard of the line before them, and a line that reads the
# keyboard without any gets QUIT.
#
#   documents_test.sh <install prefix> <tavrin> <sample saved game> <source folder>
set -u
prefix=$(cd "$1" && pwd) || exit 1
tavrin=$2
sample=$3
source=$4
for tool in jq mandoc; do
  command -v "$tool" >/dev/null || { echo "SKIPPED: $tool is not installed"; exit 77; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home XDG_STATE_HOME=$work/state
mkdir "$HOME"
failed=0
fail() {
  echo "FAILED: $*"
  failed=1
}

# runLine <folder> <PATH> <keyboard> <command line>: runs the line with sh,
# appends its standard output to $work/printed, and says why when it fails.
runLine() {
  (cd "$1" && printf '%s' "$3" | PATH=$2 sh -c "$4" >>"$work/printed" 2>"$work/err")
  local status=$?
  case $status:$4 in
    0:* | 1:*--diff*) ;;
    *) fail "status $status from: $4"$'\n'"$(cat "$work/err")" ;;
  esac
}

# --- The README, from a fresh clone.
clone=$work/clone
mkdir -p "$clone/build" "$clone/tools" "$work/bin"
ln -s "$tavrin" "$clone/build/tavrin"
cp "$sample" "$clone/build/sample.sav"
cp "$source/tools/heal_party.tvr" "$clone/tools/"
printf '#!/bin/sh\necho "tavrin: command not found" >&2\nexit 127\n' >"$work/bin/tavrin"
chmod +x "$work/bin/tavrin"
readmePath=$work/bin:$PATH

# block<n>.sh holds the lines of the n-th sh block, block<n>.out the plain
# block right after it, if any.
mkdir "$work/readme"
awk -v dir="$work/readme" '
  state == "" && /^```sh$/ { n++; file = dir "/block" n ".sh"; printf "" > file; state = "sh"; next }
  state == "sh" && /^```$/ { close(file); state = "after"; next }
  state == "sh" { print > file; next }
  state == "after" && /^```$/ { file = dir "/block" n ".out"; printf "" > file; state = "out"; next }
  state == "out" && /^```$/ { close(file); state = ""; next }
  state == "out" { print > file; next }
  state == "after" && !/^$/ { state = "" }
' "$source/README.md"

ran=0
compared=0
for block in $(ls "$work/readme"/*.sh | sort -V); do
  : >"$work/printed"
  while IFS= read -r line; do
    case $line in *apt-get*) continue ;; esac
    while :; do
      case $line in
        "cmake "*" && "* | "ctest "*" && "*) line=${line#* && } ;;
        "cmake "* | "ctest "*) line= ;;
        *) break ;;
      esac
    done
    [ -n "$line" ] || continue
    runLine "$clone" "$readmePath" "QUIT"$'\n' "$line"
    ran=$((ran + 1))
  done <"$block"
  if [ -f "${block%.sh}.out" ]; then
    cmp -s "$work/printed" "${block%.sh}.out" ||
      fail "the README's $(basename "$block") printed:"$'\n'"$(cat "$work/printed")"
    compared=$((compared + 1))
  fi
done
[ "$ran" -gt 0 ] && [ "$compared" -gt 0 ] || fail "no README line ran ($ran), or none was compared ($compared)"
cmp -s "$clone/build/play.sav" "$sample" || fail "the README's last example did not put the sample back"
# The clone stays as it was outside build/, which git ignores.
left=$(cd "$clone" && find . -path ./build -prune -o ! -type d -print | LC_ALL=C sort | tr '\n' ' ')
[ "$left" = "./tools/heal_party.tvr " ] || fail "the README's examples left files in the clone: $left"

# --- The manual page, with the package installed.
man=$work/man
mkdir "$man"
cp "$sample" "$man/game.sav"
cp "$sample" "$man/other.sav"
examples=$prefix/share/doc/tavrin/examples
mandoc -T ascii -O width=400 "$source/tavrin.1" | sed 's/.\x08//g' |
  awk '/^[A-Z]/ { on = ($0 == "EXAMPLES"); next } on && /^              / { sub(/^ +/, ""); print }' \
  >"$work/examples"
command=
typed=
manLines=0
runExample() {
  [ -n "$command" ] || return 0
  runLine "$man" "$prefix/bin:$PATH" "${typed:-QUIT$'\n'}" "${command//\/usr\/share\/doc\/tavrin\/examples/$examples}"
  manLines=$((manLines + 1))
}
while IFS= read -r line; do
  case $line in
    "TAVR> "*) typed+=${line#TAVR> }$'\n' ;;
    *)
      runExample
      command=$line
      typed=
      ;;
  esac
done <"$work/examples"
runExample
[ "$manLines" -gt 0 ] || fail "no line of the manual page's EXAMPLES ran"
cmp -s "$man/game.sav" "$sample" || fail "the manual page's examples did not put the sample back"

[ "$failed" = 0 ] && echo "documents test passed: $ran lines of the README, $manLines of the manual page"
exit "$failed"
