#!/usr/bin/env bash
# What a run at a real terminal (tmux) keeps safe beyond its own screens:
# the history file never written over the saved game being edited nor over
# a FIFO; a signal that ends the run at the prompt ending tavrin alone, not
# the script that started it in the same process group, and leaving the
# terminal as it found it; SIGINT sent to tavrin alone throwing away the
# line and prompting afresh; Ctrl-Z and fg; a resize followed while a line
# is typed; bytes 0x80 to 0x9F from a script shown as cat -v shows them,
# in a UTF-8 locale too, where other characters pass as they are.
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
# Nothing here reads or writes the tester's home or state folder: tmux, the
# shells it starts and every tavrin get the work folder's, unless a run
# names its own.
export HOME="$work/home" XDG_STATE_HOME="$work/home/.local/state"
socketBase=tavrin-safety-test-$$
socket=$socketBase-0
trap 'tmux -L "$socket" kill-server 2>/dev/null; rm -rf "$work"' EXIT
. "$(dirname "$0")/terminal_driver.sh"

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

# --- Signals at the prompt

# tavrin started by a script, in the script's own process group (as sh
# without job control runs it): a signal that ends tavrin ends it alone,
# by that signal, with the terminal put back; the script goes on.
cp "$sample" "$work/play.sav"
for signal in TERM:143 HUP:129 QUIT:131; do
  inTerminal "ulimit -c 0; \"\$TAVRIN\" play.sav elskar; $after"
  waitForPrompt "TAVR>"
  keys 'A=7'
  waitForPrompt "TAVR> A=7"
  kill -"${signal%:*}" "$(tavrinPid)"
  expectExit "${signal#*:}"
  grep -Eq '(^| )echo( |;|$)' "$work/stty" || fail "echo is off after SIG${signal%:*}"
  grep -Eq '(^| )icanon( |;|$)' "$work/stty" || fail "the terminal is raw after SIG${signal%:*}"
  cmp -s "$work/play.sav" "$sample" || fail "the saved game changed"
done

# SIGINT sent to tavrin alone: the line typed is thrown away and a fresh
# prompt comes; the script that started it is still there at the end.
inTerminal "\"\$TAVRIN\" play.sav elskar; $after"
waitForPrompt "TAVR>"
keys 'A=9'
waitForPrompt "TAVR> A=9"
kill -INT "$(tavrinPid)"
waitForPrompt "TAVR>"
keys 'A=5' Enter
waitFor "Health:       5/ 88"
# SIGTSTP where no shell would continue the program (its process group has
# none): it does not stop, and the line editing goes on as before.
keys 'A=6'
waitForPrompt "TAVR> A=6"
kill -TSTP "$(tavrinPid)"
sleep 0.2
keys Left Left 'X'
waitForPrompt "TAVR> AX=6"
keys C-u 'ABORT' Enter
expectExit 0

# Ctrl-Z and fg under a shell with job control: the terminal is put back
# for the shell, then set again for the line editor, and the line is drawn
# afresh below the shell's own lines, where its editing goes on.
inTerminal 'PS1="shell$ " exec bash --norc --noprofile -i'
waitFor 'shell$'
keys '"$TAVRIN" play.sav elskar' Enter
waitForPrompt "TAVR>"
keys 'A=5'
waitForPrompt "TAVR> A=5"
keys C-z
waitFor "Stopped"
keys 'fg' Enter
for _ in $(seq 200); do
  screen | sed -n '/^shell\$ fg$/,$p' | grep -qx 'TAVR> A=5' && break
  sleep 0.05
done
screen | sed -n '/^shell\$ fg$/,$p' | grep -qx 'TAVR> A=5' || fail "the line was not drawn again"
keys Left Left 'X'
waitForPrompt "TAVR> AX=5"                  # the arrow keys work: the terminal is set again
keys C-u 'ABORT' Enter
waitFor "WARNING: exiting due to ABORT"

# A narrower terminal while a line is typed: the line editor follows it,
# so that the line wraps where the terminal wraps it and the cursor goes
# back to where the line begins.
inTerminal "\"\$TAVRIN\" play.sav elskar; $after"
waitForPrompt "TAVR>"
keys 'A=1+1+1+1+1'
waitForPrompt "TAVR> A=1+1+1+1+1"
tmux -L "$socket" resize-window -x 20
sleep 0.3
keys '+1+1+1+1+1+1+1+1+1+1+1+1+1+1' C-a 'X'
waitForPrompt "TAVR> XA=1+1+1+1+1+1"
keys BSpace                                # the X goes again
tmux -L "$socket" resize-window -x 100
waitForPrompt "TAVR> A=1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1"
keys Enter
waitFor "Health:      19/ 88"
keys 'ABORT' Enter
expectExit 0

# --- Bytes beyond ASCII

# A script line with 0x9B (a control sequence's start to some terminals),
# U+009B in UTF-8 and a letter of U+00E9: the controls are shown as cat -v
# shows them, byte by byte; in a UTF-8 locale the letter passes as it is.
cp "$sample" "$work/play.sav"
printf '# \233[2J \302\233 caf\303\251\nABORT\n' > "$work/bytes.txt"
inTerminal "\"\$TAVRIN\" play.sav elskar bytes.txt; $after" LC_ALL=C.UTF-8
expectExit 0
waitFor "FILE: # M-^[[2J M-BM-^[ café"
inTerminal "\"\$TAVRIN\" play.sav elskar bytes.txt; $after" LC_ALL=C
expectExit 0
waitFor "FILE: # M-^[[2J "

echo "terminal safety test passed"
