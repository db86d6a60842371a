#!/bin/sh
# Drives tavrin at an 80 x 24 terminal through tmux for what it says there
# and nowhere else: the slot on the names line, why an assignment changed
# nothing, HELP for a line that is no command, HELP with the stats' ranges
# beside the whole screen, the usage text pointing to --help,
# a second Tab listing the completions (asking first for more than a
# hundred), EXPORT's file name completed with its blank unescaped, and the
# line after QUIT that says what was saved. The same lines through a pipe
# get none of these words. Written for any POSIX shell, as the terminal's
# own shell may be any.
#
#   terminal_words_test.sh <tavrin> <sample saved game>
set -u
tavrin=$1
sample=$2
command -v tmux >/dev/null || { echo "tmux is not installed"; exit 77; }

work=$(mktemp -d)
# Nothing here reads or writes the tester's home or state folder: tmux, the
# shells it starts and every tavrin get the work folder's, unless a run
# names its own.
export HOME="$work/home" XDG_STATE_HOME="$work/home/.local/state"
socket=tavrin-words-test-$$
trap 'tmux -L "$socket" kill-server 2>/dev/null; rm -rf "$work"' EXIT
cp "$sample" "$work/play.sav"
mkdir "$work/home"
printf '{"format": "tavrin-member/1"}' > "$work/party one.json"
printf '{"format": "tavrin-member/1"}' > "$work/party two.json"
mkdir "$work/many"
for i in $(seq 100 200); do : > "$work/many/f$i"; done

. "$(dirname "$0")/terminal_driver.sh"
typed() {  # types a line and waits for the prompt after it
  keys -l "$1"
  keys Enter
  waitForPrompt "TAVR>"
}

# The command as words: tmux would hand a single one to the login shell.
tmux -L "$socket" new-session -d -x 80 -y 24 sh -c \
  "cd '$work' && HOME='$work/home' XDG_STATE_HOME= '$tavrin' play.sav elskar; echo \$? > '$work/exit'; sleep 60"
waitForPrompt "TAVR>"
waitFor "ELSKAR THE WANDERER              (slot 0)"
typed 'A=B*2'
waitFor "ERROR: 'B*2' gives no value; A unchanged"
typed 'a = b'
waitFor "ERROR: ' B' gives no value; A unchanged"
typed 'NEXTT'
waitFor "ERROR: incorrect assignment (no =); HELP lists the commands"
typed 'A=05'
waitFor "ERROR: '05' gives no value; A unchanged"

# HELP and the whole screen after it, with the prompt, on one terminal.
keys C-l
typed 'HELP'
screen | head -n 1 | grep -q '^QUIT  *save, keeping a backup' || fail "HELP's first line is gone"
screen | grep -q '^A/B Health 0-1023, C/D Stamina 0-16383, ' || fail "HELP gives no ranges"
screen | grep -q 'Anti-Fire:   25/ 40' || fail "the screen after HELP is cut"
[ "$(screen | grep -c 'TAVR>')" -ge 1 ] || fail "no prompt after HELP"

typed 'NEXT'
waitFor "BRYNNA STONEHAND                 (slot 1)"
typed 'PREV'

# A second Tab lists what the first could not choose between.
keys 'EXP' Tab
waitForPrompt "TAVR> EXP"
keys Tab
waitFor "EXPERT  EXPORT"
waitForPrompt "TAVR> EXP"
keys C-u 'EXPORT par' Tab
waitForPrompt "TAVR> EXPORT party"
keys Tab
waitFor "party one.json  party two.json"
keys 'o' Tab
waitForPrompt "TAVR> EXPORT party one.json"
keys Enter
waitFor "Exported to 'party one.json'"
grep -q '"first_name": "ELSKAR"' "$work/party one.json" || fail "EXPORT did not write the file named"

# More than a hundred: asked first, as the line editor asks.
keys C-u 'EXPORT many/f' Tab
waitForPrompt "TAVR> EXPORT many/f"
keys Tab
waitFor "Display all 101 possibilities? (y or n)"
keys n
waitForPrompt "TAVR> EXPORT many/f"
screen | grep -q 'many/f100' && fail "listed after no"
keys Tab
waitFor "Display all 101 possibilities? (y or n)"
keys y
waitFor "many/f100  many/f115  many/f130"
waitForPrompt "TAVR> EXPORT many/f"
keys C-u

keys 'QUIT' Enter
waitFor "Saved 'play.sav'; the previous file is in 'play.bak'"
for _ in $(seq 200); do [ -s "$work/exit" ] && break; sleep 0.05; done
[ "$(cat "$work/exit")" = 0 ] || fail "exit status $(cat "$work/exit")"
cmp -s "$work/play.bak" "$sample" || fail "the backup is not the old saved game"

# A wrong command line at the terminal: the usage text points further.
tmux -L "$socket" kill-server
socket=$socket-usage  # a server of its own, as the last one may still be ending
tmux -L "$socket" new-session -d -x 80 -y 24 sh -c \
  "cd '$work' && HOME='$work/home' XDG_STATE_HOME= '$tavrin' play.sav; echo \$? > '$work/usage-exit'; sleep 60"
waitFor "Try 'tavrin --help' for all the forms."
for _ in $(seq 200); do [ -s "$work/usage-exit" ] && break; sleep 0.05; done
[ "$(cat "$work/usage-exit")" = 10 ] || fail "the usage's exit status $(cat "$work/usage-exit")"

# The same lines through a pipe: the silent forms, the old texts (the
# usage text through a pipe is a case of bad_input.test).
cp "$sample" "$work/play.sav"
printf 'A=B*2\na = b\nNEXTT\nA=05\nNEXT\nPREV\nQUIT\n' |
  (cd "$work" && HOME="$work/home" "$tavrin" play.sav elskar > out.txt 2> err.txt) ||
  fail "the piped run failed"
[ ! -s "$work/err.txt" ] || fail "the piped run said: $(cat "$work/err.txt")"
# No echo through a pipe: each status line follows the prompt on its line.
grep -q '^TAVR> ERROR: incorrect assignment (no =)$' "$work/out.txt" ||
  fail "the piped run lost its text"
[ "$(grep -c '^TAVR> $' "$work/out.txt")" = 6 ] || fail "the piped run's status lines are not empty"
! grep -Eq 'slot [0-9]|gives no value|HELP lists|^Saved' "$work/out.txt" ||
  fail "the piped run got the terminal's words"
echo "terminal words test passed"
