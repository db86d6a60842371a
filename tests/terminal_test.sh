#!/usr/bin/env bash
# Drives tavrin at a real terminal through tmux: a line mended with the arrow
# keys, Up recalling the previous line in this run and from the history of
# the one before, Tab completing a command word (also in the middle of one),
# Ctrl-D ending the run without touching the saved game, control characters
# from outside (a planted name, a script line, a file name, an imported
# first name in the note on the new leader) shown in caret notation without
# reaching the terminal (its title stays), a typed line longer than a
# command line ignored whole, the plain
# prompt when only the keyboard is a terminal, Ctrl-C throwing away the line
# being typed, Ctrl-Z and fg showing again the line that then runs, and
# SIGTERM at the prompt leaving the terminal as it found it.
#
#   terminal_test.sh <tavrin> <sample saved game> <make_sample>
set -u
tavrin=$1
sample=$2
makeSample=$3
command -v tmux >/dev/null || { echo "tmux is not installed"; exit 77; }

work=$(mktemp -d)
# Nothing here reads or writes the tester's home or state folder: tmux, the
# shells it starts and every tavrin get the work folder's, unless a run
# names its own.
export HOME="$work/home" XDG_STATE_HOME="$work/home/.local/state"
socketBase=tavrin-terminal-test-$$
socket=$socketBase-0
# A fresh tmux server for each terminal: one that was just killed may still
# be going away, and a session started on it dies with it.
freshTerminal() {
  tmux -L "$socket" kill-server 2>/dev/null
  socket=$socketBase-$((${socket##*-} + 1))
}
trap 'tmux -L "$socket" kill-server 2>/dev/null; rm -rf "$work"' EXIT
# Opens a terminal of 100 x 50 running the bash command line given. tmux
# would hand a single command to the user's login shell, which need not read
# bash's quoting ($'...', %q); given as words, the command runs as it is.
newTerminal() {
  tmux -L "$socket" new-session -d -x 100 -y 50 bash -c "$1"
}
cp "$sample" "$work/play.sav"
"$makeSample" "$work/planted.sav" --planted-name || { echo "FAILED: no planted saved game"; exit 1; }
mkdir "$work/home"

. "$(dirname "$0")/terminal_driver.sh"
# Starts tavrin with the given arguments in a fresh terminal, after noting
# the terminal's title. XDG_STATE_HOME is relative, so it is ignored.
start() {
  rm -f "$work/exit"
  freshTerminal
  local arguments
  arguments=$(printf " %q" "$@")
  newTerminal \
    "read -r _; cd '$work' && env XDG_STATE_HOME=state HOME='$work/home' '$tavrin'$arguments; echo \$? > '$work/exit'; sleep 60"
  title=$(tmux -L "$socket" display -p '#{pane_title}')
  tmux -L "$socket" send-keys Enter
}
waitForExit() {
  for _ in $(seq 200); do
    [ -s "$work/exit" ] && return 0
    sleep 0.05
  done
  fail "tavrin did not end"
}
expectExit() {
  waitForExit
  [ "$(cat "$work/exit")" = "$1" ] || fail "exit status $(cat "$work/exit"), not $1"
}
titleKept() {
  local now
  now=$(tmux -L "$socket" display -p '#{pane_title}')
  [ "$now" = "$title" ] || fail "the terminal's title became '$now'"
}

start play.sav elskar
waitForPrompt "TAVR>"
keys 'Q=7' Left Left BSpace R Enter          # mended to R=7 before Enter
waitFor "Anti-Fire:   25/  7"
keys Up
waitForPrompt "TAVR> R=7"
keys C-u 'EXPE' Tab
waitForPrompt "TAVR> EXPERT"
keys C-u C-d
expectExit 10
waitFor "WARNING: end of input, changes not saved"
cmp -s "$work/play.sav" "$sample" || fail "the saved game changed"
[ ! -e "$work/play.bak" ] || fail "a backup was made"
[ -s "$work/home/.local/state/tavrin/history" ] || fail "no history file"
[ ! -e "$work/state" ] || fail "a relative XDG_STATE_HOME was used"

start play.sav elskar
waitForPrompt "TAVR>"
keys Up
waitForPrompt "TAVR> R=7"                   # from the history of the first run
keys C-u 'EXPEX' Left Tab
waitForPrompt "TAVR> EXPERTX"               # up to the word's end, no blank
keys C-u 'quit' Left Left Tab '#'
waitForPrompt "TAVR> quit#"                 # the cursor passed over "it"
keys BSpace Enter
expectExit 0
cmp -s "$work/play.bak" "$sample" || fail "the backup is not the old saved game"

# A name that would set the title, at the keyboard and in a script's echo.
start planted.sav elskar
waitForPrompt "TAVR>"
waitFor "ELSKAR ^[]2;HACKED^G"
keys 'ABORT' Enter
expectExit 0
titleKept

printf '# \033]2;HACKED\007\nQUIT\n' > "$work/script.txt"
start planted.sav elskar script.txt
expectExit 0
waitFor "FILE: # ^[]2;HACKED^G"
waitFor "ELSKAR ^[]2;HACKED^G"
titleKept

start planted.sav elskar $'x\033]2;HACKED\007'
expectExit 10
waitFor "ERROR: could not open script file 'x^[]2;HACKED^G.TVR'"
titleKept

start $'planted\033]2;HACKED\007.sav' elskar
expectExit 10
waitFor "ERROR: Could not open saved game file 'planted^[]2;HACKED^G.sav'"
titleKept
# A first name with control characters brought into slot 0 by IMPORT: the
# word on the new leader shows it in caret notation, and since what is
# shown cannot be typed, it is the warning, never the note.
cp "$sample" "$work/play.sav"
start play.sav elskar
waitForPrompt "TAVR>"
keys 'EXPORT m.json' Enter
waitFor "Exported to 'm.json'"
sed -i 's/"first_name": "ELSKAR"/"first_name": "\\u001b]2;X\\u0007"/' "$work/m.json"
keys 'IMPORT m.json' Enter 'QUIT' Enter
expectExit 0
waitFor "WARNING: the party now begins with '^[]2;X^G', and no name given on the command line finds it there"
titleKept

# 255 characters, R=0+0+...+7, then Q=9: the line is too long and none of
# it runs, where a cut at 255 characters would run both halves.
long="R=$(printf '0+%.0s' $(seq 126))7Q=9"
[ ${#long} = 258 ] || fail "the long line is ${#long} characters"
cp "$sample" "$work/play.sav"
start play.sav elskar
waitForPrompt "TAVR>"
keys -l "$long"
keys Enter
waitFor "ERROR: line of more than 255 characters ignored"
waitFor "Anti-Fire:   25/ 40"
! tmux -L "$socket" capture-pane -p | grep -qF "Anti-Fire:    9/" || fail "a part of the long line ran"
keys 'abort' Enter
waitForExit

# Only the keyboard a terminal: the plain prompt, no line editing, and no
# escape sequences in what the run wrote.
freshTerminal
rm -f "$work/exit"
newTerminal \
  "cd '$work' && env -u XDG_STATE_HOME HOME='$work/home' '$tavrin' play.sav elskar > '$work/out.txt'; echo \$? > '$work/exit'; sleep 60"
for _ in $(seq 200); do grep -qF 'TAVR> ' "$work/out.txt" 2>/dev/null && break; sleep 0.05; done
keys 'A=1' Enter 'QUIT' Enter
waitForExit
[ "$(cat "$work/exit")" = 0 ] || fail "exit status $(cat "$work/exit") with standard output redirected"
[ "$(grep -c 'TAVR> ' "$work/out.txt")" = 2 ] || fail "the plain prompt is not in the output"
! grep -q $'\x1b' "$work/out.txt" || fail "escape sequences in the redirected output"
grep -q 'Health:       1/ 88' "$work/out.txt" || fail "the typed line did not run"

# An interactive shell, for Ctrl-Z and fg.
freshTerminal
cp "$sample" "$work/play.sav"
rm -f "$work/exit"
newTerminal \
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
freshTerminal
rm -f "$work/exit"
newTerminal \
  "bash --norc --noprofile -c \"set -m; unset XDG_STATE_HOME; cd '$work' && HOME='$work/home' '$tavrin' play.sav elskar; echo \\\$? > '$work/exit.tmp'; stty -a > '$work/stty'; mv '$work/exit.tmp' '$work/exit'; sleep 60\""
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
