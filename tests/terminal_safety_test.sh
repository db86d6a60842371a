#!/usr/bin/env bash
# What a run at a real terminal (tmux) keeps safe beyond its own screens:
# the history file never written over the saved game being edited nor over
# a FIFO.
#
# Every command in a terminal is run by /bin/sh with its values in the
# environment, whatever the user's login shell.
#
#   terminal_safety_test.sh <tavrin> <sample saved game>
set -u
tavrin=$1
sample=$2
command -v tmux >/dev/null || { echo "tmux is not installed"; exit 77; }

work=$(mktemp -d)
socketBase=tavrin-safety-test-$$
socket=$socketBase-0
trap 'tmux -L "$socket" kill-server 2>/dev/null; rm -rf "$work"' EXIT

fail() {
  echo "FAILED: $*"
  echo "--- the terminal:"
  tmux -L "$socket" capture-pane -p
  exit 1
}
# Runs the sh commands `$1` in a fresh terminal (a fresh tmux server: one
# that was just killed may still be going away), in the work folder, with
# TAVRIN and WORK set and any further "NAME=value" given. Whatever the
# commands write to the file "exit" ends the wait for them.
inTerminal() {
  local commands=$1
  shift
  tmux -L "$socket" kill-server 2>/dev/null
  socket=$socketBase-$((${socket##*-} + 1))
  rm -f "$work/exit"
  tmux -L "$socket" -f /dev/null new-session -d -x 100 -y 50 -- \
    env TAVRIN="$tavrin" WORK="$work" HOME="$work/home" "$@" /bin/sh -c "cd \"\$WORK\" && $commands"
}
keys() { tmux -L "$socket" send-keys "$@"; }
screen() { tmux -L "$socket" capture-pane -p; }
lastPrompt() { screen | grep 'TAVR>' | tail -n 1; }
waitFor() {  # until the terminal shows the text
  for _ in $(seq 200); do
    screen | grep -qF -- "$1" && return 0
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
tavrinPid() {  # the tavrin running in the terminal's session
  local session
  session=$(ps -o sid= -p "$(tmux -L "$socket" list-panes -F '#{pane_pid}')" | tr -d ' ')
  pgrep -s "$session" -x tavrin
}
expectExit() {  # until the commands wrote "exit", which must read $1
  for _ in $(seq 200); do
    [ -s "$work/exit" ] && break
    sleep 0.05
  done
  [ -s "$work/exit" ] || fail "the commands after tavrin never ran"
  [ "$(cat "$work/exit")" = "$1" ] || fail "exit status $(cat "$work/exit"), not $1"
}
# After tavrin, what the script that started it goes on to do: note its
# status and the terminal's modes, then keep the terminal open.
readonly after='echo $? > exit.tmp; stty -a > stty; mv exit.tmp exit; sleep 60'

# --- The history file

# The saved game being edited is also the history file, under its own
# name, through a link, or as a second name: the edit is aborted, and the
# file stays as it was.
mkdir -p "$work/state/tavrin"
for how in same symlink hardlink; do
  rm -f "$work/state/tavrin/history" "$work/play.sav"
  cp "$sample" "$work/play.sav"
  case $how in
    same) game=state/tavrin/history; mv "$work/play.sav" "$work/$game" ;;
    symlink) game=play.sav; ln -s ../../play.sav "$work/state/tavrin/history" ;;
    hardlink) game=play.sav; ln "$work/play.sav" "$work/state/tavrin/history" ;;
  esac
  inTerminal "\"\$TAVRIN\" $game elskar; $after" XDG_STATE_HOME="$work/state"
  waitForPrompt "TAVR>"
  keys 'A=1' Enter
  waitFor "Health:       1/ 88"
  keys 'ABORT' Enter
  expectExit 0
  cmp -s "$work/$game" "$sample" || fail "the saved game ($how) was written as the history"
done
rm -f "$work/state/tavrin/history"

# A FIFO where the history file would be: not read (which would wait for a
# writer), not replaced; the run goes on as usual.
mkfifo "$work/state/tavrin/history"
cp "$sample" "$work/play.sav"
inTerminal "\"\$TAVRIN\" play.sav elskar; $after" XDG_STATE_HOME="$work/state"
waitForPrompt "TAVR>"
keys 'A=2' Enter
waitFor "Health:       2/ 88"
keys 'ABORT' Enter
expectExit 0
[ -p "$work/state/tavrin/history" ] || fail "the FIFO was replaced"
rm -f "$work/state/tavrin/history"

echo "terminal safety test passed"
