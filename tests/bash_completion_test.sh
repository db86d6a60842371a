#!/bin/bash
# Sources the bash completion that the install put under its prefix and
# checks what it offers for a few command lines, as bash would ask it
# (COMP_WORDS, COMP_CWORD, then the function): in plain bash, and again
# with the helpers of the bash-completion package loaded where that is
# installed. The options it offers as the first word are those of the
# usage lines of tavrin --help. The copy numbers after --restore are those
# that the installed tavrin's --backups lists, of a saved game saved twice.
#
#   bash_completion_test.sh <install prefix> <sample saved game>
set -u
prefix=$(cd "$1" && pwd) || exit 1
sample=$2
completion=$prefix/share/bash-completion/completions/tavrin
[ -f "$completion" ] || { echo "FAILED: the install left no $completion"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/here" && cd "$work/here" || exit 1
touch game.sav 'my game.sav' heal_party.tvr PARTY.TVR notes.txt p.json
mkdir scripts
# Every tavrin here, the completion's own included, keeps its history in
# the work folder.
export HOME=$work XDG_STATE_HOME=$work/state PATH="$prefix/bin:$PATH"
cp "$sample" kept.sav
# Two saves that change the game, so that each keeps a copy.
for health in 1 2; do printf 'A=%s\nQUIT\n' "$health" | tavrin kept.sav elskar > /dev/null 2>&1; done

# The first words of the forms, as --help's usage lines give them.
options=$(tavrin --help |
  sed -n '1,/^$/p' | grep -oE '(tavrin|\|) --[a-z]+' | cut -d' ' -f2 | LC_ALL=C sort | tr '\n' '|')

# Each case: the words typed so far (the last one being completed), "=>",
# then what is offered, sorted, each followed by '|'.
cases=$(cat <<EOF
tavrin -- => $options
tavrin - => $options
tavrin ga => game.sav|
tavrin my => my game.sav|
tavrin game.sav '' =>
tavrin game.sav elskar '' => -debug|PARTY.TVR|heal_party.tvr|scripts|
tavrin game.sav elskar h => heal_party.tvr|
tavrin game.sav elskar - => -debug|
tavrin game.sav elskar heal_party.tvr '' => -debug|
tavrin game.sav elskar -debug '' => -debug|
tavrin game.sav elskar heal_party.tvr -debug '' =>
tavrin --json ga => game.sav|
tavrin --json game.sav '' =>
tavrin --apply game.sav elskar p => p.json|
tavrin --apply game.sav elskar p.json '' => --dry-run|
tavrin --backups n => notes.txt|
tavrin --diff g => game.sav|
tavrin --diff game.sav n => notes.txt|
tavrin --diff game.sav game.sav '' =>
tavrin --restore k => kept.bak|kept.sav|
tavrin --restore kept.sav '' => 1|2|
tavrin --restore kept.sav 2 => 2|
tavrin --restore game.sav '' =>
tavrin --restore kept.sav 1 '' => --dry-run|
tavrin --strict game.sav elskar '' => PARTY.TVR|heal_party.tvr|scripts|
tavrin --strict game.sav elskar heal_party.tvr '' => --dry-run|-debug|
tavrin --strict game.sav elskar heal_party.tvr -debug '' => --dry-run|
tavrin --strict game.sav elskar heal_party.tvr --dry-run '' =>
tavrin --help '' =>
EOF
)

# Runs every case in a bash that has sourced the completion, after the
# file given (the bash-completion package's helpers) if any.
check() {
  LC_ALL=C bash --norc --noprofile -s "$completion" "${1-}" "$cases" <<'EOF'
completion=$1 helpers=$2 cases=$3
[ -n "$helpers" ] && . "$helpers"
. "$completion"
failed=0
while IFS= read -r line; do
  eval "words=(${line% =>*})"
  expected=${line#*=> }
  [ "$expected" = "$line" ] && expected=
  COMP_WORDS=("${words[@]}")
  COMP_CWORD=$((${#words[@]} - 1))
  COMP_LINE="${words[*]}"
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  _tavrin tavrin "${words[COMP_CWORD]}" "${words[COMP_CWORD - 1]}"
  offered=$(printf '%s\n' "${COMPREPLY[@]}" | sed '/^$/d' | sort | tr '\n' '|')
  if [ "$offered" != "$expected" ]; then
    echo "FAILED${helpers:+ with $helpers}: ${line% =>*}"
    echo "  offered:  $offered"
    echo "  expected: $expected"
    failed=1
  fi
done <<< "$cases"
exit "$failed"
EOF
}

case $options in
  *--json\|*) ;;
  *) echo "FAILED: no options read from tavrin --help: $options"; exit 1 ;;
esac
failed=0
check || failed=1
helpers=/usr/share/bash-completion/bash_completion
if [ -f "$helpers" ]; then
  check "$helpers" || failed=1
else
  echo "(the bash-completion package is not installed: plain bash alone)"
fi
[ "$failed" = 0 ] && echo "bash completion test passed"
exit "$failed"
