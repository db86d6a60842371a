#!/bin/sh
# Renders the manual page wide enough that no line wraps and checks its
# shape where a missing macro leaves the text readable but wrong: each form
# of the synopsis on a line of its own, and no option or message of OPTIONS
# and DIAGNOSTICS run on after the last sentence of the entry before it.
#
#   man_page_test.sh <tavrin.1>
set -u
page=$1
command -v mandoc >/dev/null || { echo "SKIPPED: mandoc is not installed"; exit 77; }

rendered=$(mandoc -T ascii -O width=400 "$page" | sed 's/.\x08//g') || {
  echo "FAILED: mandoc could not render $page"
  exit 1
}
failed=0
section() {  # the body of one section, from its heading to the next
  printf '%s\n' "$rendered" | awk -v name="$1" '/^[A-Z]/ { on = ($0 == name) ; next } on'
}

glued=$(section SYNOPSIS | grep -E 'tavrin .*tavrin ')
if [ -n "$glued" ]; then
  echo "FAILED: two forms of the synopsis on one line:"
  echo "$glued"
  failed=1
fi
for name in OPTIONS DIAGNOSTICS; do
  glued=$(section "$name" | grep -E '\. +(--?[a-z]|ERROR:|WARNING:)')
  if [ -n "$glued" ]; then
    echo "FAILED: in $name an entry runs on into the one before it:"
    echo "$glued"
    failed=1
  fi
done
[ "$failed" = 0 ] && echo "manual page test passed"
exit "$failed"
