#!/usr/bin/env bash
# Drives tavrin at a real terminal through tmux: a line mended with the arrow
# keys, Up recalling the previous line in this run and from the history of
# the one before, Tab completing a command word, Ctrl-D ending the run
# without touching the saved game, a typed line longer than a command line
# split at exactly 255 characters, the plain prompt when only the keyboard
# is a terminal, Ctrl-C throwing away the line being typed, Ctrl-Z and fg
# showing again the line that then runs, and SIGTERM at the prompt leaving
# the terminal as it found it.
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
start() {  # [redirection of standard output]
  rm -f "$work/exit"
  tmux -L "$socket" new-session -d -x 100 -y 50 \
    "cd '$work' && env -u XDG_STATE_HOME HOME='$work/home' '$tavrin' play.sav elskar ${1:-}; echo \$? > '$work/exit'; sleep 60"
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
tavrinPid() {  # the tavrin running in the pane's session
  local session
  session=$(ps -o sid= -p "$(tmux -L "$socket" list-panes -F '#{pane_pid}')" | tr -d ' ')
  pgrep -s "$session" -x tavrin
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
keys C-u 'EXP' Tab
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

# 255 characters, R=0+0+...+7, then Q=9: split one character earlier or
# later, neither line would give a value.
long="R=$(printf '0+%.0s' $(seq 126))7Q=9"
[ ${#long} = 258 ] || fail "the long line is ${#long} characters"
tmux -L "$socket" kill-server
cp "$sample" "$work/play.sav"
start
waitForPrompt "TAVR>"
keys -l "$long"
keys Enter
waitFor "Anti-Fire:    9/  7"
keys 'abort' Enter
waitForExit

# Only the keyboard a terminal: the plain prompt, no line editing, and no
# escape sequences in what the run wrote.
tmux -L "$socket" kill-server
start "> '$work/out.txt'"
sleep 0.3
keys 'A=1' Enter 'QUIT' Enter
waitForExit
[ "$(cat "$work/exit")" = 0 ] || fail "exit status $(cat "$work/exit") with standard output redirected"
[ "$(grep -c 'TAVR> ' "$work/out.txt")" = 2 ] || fail "the plain prompt is not in the output"
! grep -q $'\x1b' "$work/out.txt" || fail "escape sequences in the redirected output"
grep -q 'Health:       1/ 88' "$work/out.txt" || fail "the typed line did not run"

# An interactive shell, for Ctrl-Z and fg.
tmux -L "$socket" kill-server
cp "$sample" "$work/play.sav"
rm -f "$work/exit"
tmux -L "$socket" new-session -d -x 100 -y 50 \
  "env -u XDG_STATE_HOME HOME='$work/home' PS1='shell\$ ' bash --norc --noprofile -i"
waitFor 'shell$'
keys "cd '$work' && '$tavrin' play.sav elskar" Enter
waitForPrompt "TAVR>"
keys 'A=9'
waitForPrompt "TAVR> A=9"
keys C-c                                      # thrown away, and a fresh prompt
waitForPrompt "TAVR>"
keys 'A=5'
waitForPrompt "TAVR> A=5"
keys C-z
waitFor "Stopped"
keys 'fg' Enter
waitForPrompt "TAVR> A=5"                     # the line that will run
keys Enter
waitFor "Health:       5/ 88"
keys 'abort' Enter
waitFor "WARNING: exiting due to ABORT"
keys "echo \$? > '$work/exit'" Enter          # what fg returns: tavrin's status
waitForExit
[ "$(cat "$work/exit")" = 0 ] || fail "exit status $(cat "$work/exit") after abort"
cmp -s "$work/play.sav" "$sample" || fail "the saved game changed"

# SIGTERM at the prompt, tavrin in a process group of its own as a shell
# with job control puts it, but no shell that mends the terminal after it.
tmux -L "$socket" kill-server
rm -f "$work/exit"
tmux -L "$socket" new-session -d -x 100 -y 50 \
  "bash --norc --noprofile -c \"set -m; cd '$work' && HOME='$work/home' '$tavrin' play.sav elskar; echo \\\$? > '$work/exit.tmp'; stty -a > '$work/stty'; mv '$work/exit.tmp' '$work/exit'; sleep 60\""
waitForPrompt "TAVR>"
keys 'A=7'
waitForPrompt "TAVR> A=7"
kill -TERM "$(tavrinPid)"
waitForExit
[ "$(cat "$work/exit")" = 143 ] || fail "exit status $(cat "$work/exit") after SIGTERM"
grep -Eq '(^| )echo( |;|$)' "$work/stty" || fail "echo is off after SIGTERM: $(cat "$work/stty")"
grep -Eq '(^| )icanon( |;|$)' "$work/stty" || fail "the terminal is left raw after SIGTERM"
cmp -s "$work/play.sav" "$sample" || fail "the saved game changed"
echo "terminal test passed"
