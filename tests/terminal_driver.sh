# What the terminal tests drive tmux with, sourced by them. The caller
# names the tmux server in `socket`. Written for any POSIX shell.

screen() { tmux -L "$socket" capture-pane -p; }
fail() {
  echo "FAILED: $*"
  echo "--- the terminal:"
  screen
  exit 1
}
keys() { tmux -L "$socket" send-keys "$@"; }
waitFor() {  # until the terminal shows the text
  for _ in $(seq 200); do
    screen | grep -qF -- "$1" && return 0
    sleep 0.05
  done
  fail "never showed: $1"
}
lastPrompt() { screen | grep 'TAVR>' | tail -n 1; }
waitForPrompt() {  # until the last prompt line reads exactly so
  for _ in $(seq 200); do
    [ "$(lastPrompt)" = "$1" ] && return 0
    sleep 0.05
  done
  fail "the last prompt never read: $1"
}
tavrinPid() {  # the tavrin running in the terminal's session
  pgrep -s "$(ps -o sid= -p "$(tmux -L "$socket" list-panes -F '#{pane_pid}')" | tr -d ' ')" \
    -x tavrin
}
