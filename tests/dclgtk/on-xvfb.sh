#!/bin/sh
# Runs a command on a virtual X server of its own (Xvfb, on the first free
# display number), which ends with it: the tests of dialogs in windows.
# Exits 77, the tests' "skipped", when Xvfb is not installed.
# Usage: on-xvfb.sh COMMAND [ARGUMENT...]
set -u
if ! command -v Xvfb >/dev/null; then
  echo "SKIP: Xvfb is not installed (tools/packages lists it)"
  exit 77
fi
dir=$(mktemp -d)
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$dir/display" 2>"$dir/log" &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; rm -rf "$dir"' EXIT
i=0
while [ ! -s "$dir/display" ] && [ $i -lt 100 ]; do
  sleep 0.1
  i=$((i + 1))
done
if [ ! -s "$dir/display" ]; then
  echo "FAIL: Xvfb did not start: $(cat "$dir/log")"
  exit 1
fi
DISPLAY=":$(cat "$dir/display")"
NO_AT_BRIDGE=1  # no accessibility bus to look for
export DISPLAY NO_AT_BRIDGE
unset WAYLAND_DISPLAY
"$@"
