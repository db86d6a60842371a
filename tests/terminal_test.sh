#!/usr/bin/env bash
# Drives tavrin at a real terminal through tmux: a line mended with the arrow
# keys, Up recalling the previous line in this run and from the history of
# the one before, Tab completing a command word, and Ctrl-D ending the run
# without touching the saved game.
#
#   terminal_test.sh <tavrin> <sample saved game>
set -u
tavrin=$1
sample=$2
command -v tmux >/dev/null || { echo "tmux is not installed"; exit 77; }

work=$(mktemp -d)
socket=tavrin-terminal-test-$$
trap 'tmux -L "$socket" kill-server 2>/dev/null; rm -rf "$work"' EXIT
cp "$sample" "$work/play.sav"
mkdir "$work/home"

fail() {
  echo "FAILED: $*"
  echo "--- the terminal:"
  tmux -L "$socket" capture-pane -p
  exit 1
}
start() {
  rm -f "$work/exit"
  tmux -L "$socket" new-session -d -x 100 -y 50 \
    "cd '$work' && env -u XDG_STATE_HOME HOME='$work/home' '$tavrin' play.sav elskar; echo \$? > '$work/exit'; sleep 60"
}
keys() { tmux -L "$socket" send-keys "$@"; }
lastPrompt() { tmux -L "$socket" capture-pane -p | grep 'TAVR>' | tail -n 1; }
waitFor() {  # until the terminal shows the text
  for _ in $(seq 200); do
    tmux -L "$socket" capture-pane -p | grep -qF -- "$1" && return 0
    sleep 0.05
  done
  fail "never showed: $1"
}
waitForPrompt() {  # until the last prompt line reads exactly so
  for _ in $(seq 200); do
    [ "$(lastPrompt)" = "$1" ] && return 0
    sleep 0.05
  done
  fail "the last prompt never read: $1"
}
waitForExit() {
  for _ in $(seq 200); do
    [ -s "$work/exit" ] && return 0
    sleep 0.05
  done
  fail "tavrin did not end"
}

start
waitForPrompt "TAVR>"
keys 'Q=7' Left Left BSpace R Enter          # mended to R=7 before Enter
waitFor "Anti-Fire:   25/  7"
keys Up
waitForPrompt "TAVR> R=7"
keys C-u 'EXPE' Tab
waitForPrompt "TAVR> EXPERT"
keys C-u C-d
waitForExit
[ "$(cat "$work/exit")" = 10 ] || fail "exit status $(cat "$work/exit") after Ctrl-D"
waitFor "WARNING: end of input, changes not saved"
cmp -s "$work/play.sav" "$sample" || fail "the saved game changed"
[ ! -e "$work/play.bak" ] || fail "a backup was made"
[ -s "$work/home/.local/state/tavrin/history" ] || fail "no history file"

tmux -L "$socket" kill-server
start
waitForPrompt "TAVR>"
keys Up
waitForPrompt "TAVR> R=7"                   # from the history of the first run
keys C-u 'quit' Enter
waitForExit
[ "$(cat "$work/exit")" = 0 ] || fail "exit status $(cat "$work/exit") after quit"
cmp -s "$work/play.bak" "$sample" || fail "the backup is not the old saved game"
echo "terminal test passed"
