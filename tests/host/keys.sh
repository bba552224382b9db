#!/bin/sh
# The kernel shell's keys on a terminal (Ctrl-C, Ctrl-D at the prompt, in a
# break loop and during an evaluation), driven through a pseudo-terminal by
# keys.py with Debian's python3.
# Usage: keys.sh DIRECTORY-OF-OXA
set -u
python=/usr/bin/python3
if [ ! -x "$python" ]; then
  echo "FAIL: $python is needed to drive the shell through a pseudo-terminal"
  exit 1
fi
exec "$python" "$(dirname "$0")/keys.py" "$1/oxa"
