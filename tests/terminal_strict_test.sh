#!/bin/sh
# Drives tavrin at an 80 x 24 terminal through tmux for a strict run of a
# script and for the values shown as they will be saved: the line that got
# an error named, with its status, and the saved game left as it was; a dry
# run's note; a current value left above its maximum noted at the terminal
# only; CHANGES with what a value too wide for its field is saved as.
# Written for any POSIX shell, as the terminal's own shell may be any.
#
#   terminal_strict_test.sh <tavrin> <sample saved game>
set -u
tavrin=$1
sample=$2
command -v tmux >/dev/null || { echo "tmux is not installed"; exit 77; }

work=$(mktemp -d)
export HOME="$work/home" XDG_STATE_HOME="$work/home/.local/state"
socket=tavrin-strict-test-$$
trap 'tmux -L "$socket" kill-server 2>/dev/null; rm -rf "$work"' EXIT
cp "$sample" "$work/play.sav"
mkdir "$work/home"
printf 'A=B\nNEXT\nBIT S99 1\nQUIT\n' > "$work/bad.tvr"
printf 'A=B+5\nQUIT\n' > "$work/over.tvr"

. "$(dirname "$0")/terminal_driver.sh"
# start <name> <tavrin's arguments>: runs them in a terminal of its own;
# the status goes to $work/<name>.exit.
start() {
  tmux -L "$socket" kill-server 2>/dev/null
  socket=tavrin-strict-test-$$-$1  # a server of its own, as the last one may still be ending
  tmux -L "$socket" new-session -d -x 80 -y 24 sh -c \
    "cd '$work' && '$tavrin' $2; echo \$? > '$work/$1.exit'; sleep 60"
}
statusOf() {  # waits for the run named $1 to end and prints its status
  for _ in $(seq 200); do [ -s "$work/$1.exit" ] && break; sleep 0.05; done
  cat "$work/$1.exit"
}
typed() {
  keys -l "$1"
  keys Enter
  waitForPrompt "TAVR>"
}

# At the keyboard: the note of a value above its maximum, and CHANGES.
start edit "play.sav elskar"
waitForPrompt "TAVR>"
typed 'A=B+5'
waitFor "NOTE: Health 93 is above its maximum 88"
typed 'C=16384'
waitFor "WARNING: C=16384 does not fit in 14 bits and will be saved as 0"
typed 'D=9999'
waitFor "NOTE: Stamina 16384 is above its maximum 9999"
keys C-l
typed 'CHANGES'
waitFor "slot 0: A 41 -> 93, C 512 -> 16384 (saved as 0), D 730 -> 9999"
typed 'A=B'
screen | grep -q 'NOTE: Health 88' && fail "a value at its maximum was noted"
keys 'ABORT' Enter
[ "$(statusOf edit)" = 0 ] || fail "the edit's exit status $(cat "$work/edit.exit")"

# A strict run ends at the line that got an error.
start bad "--strict play.sav elskar bad.tvr"
waitFor "ERROR: line 3 of 'bad.tvr': BIT index 99 outside 0-27"
[ "$(statusOf bad)" = 10 ] || fail "the strict run's exit status $(cat "$work/bad.exit")"
screen | grep -q 'FILE: QUIT' && fail "the strict run read on after its error"
cmp -s "$work/play.sav" "$sample" || fail "the strict run wrote the saved game"

# A strict dry run says what a terminal is told, and writes nothing.
start over "--strict play.sav elskar over.tvr --dry-run"
waitFor "NOTE: dry run; nothing was written"
[ "$(statusOf over)" = 0 ] || fail "the dry run's exit status $(cat "$work/over.exit")"
screen | grep -q "NOTE: Health 93 is above its maximum 88" || fail "the dry run gave no note"
cmp -s "$work/play.sav" "$sample" || fail "the dry run wrote the saved game"
[ ! -e "$work/play.bak" ] || fail "the dry run left a backup"
echo "terminal strict test passed"
