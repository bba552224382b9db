#!/bin/sh
# fesk's pictures: --png draws the drawing into a PNG file when the work
# is done, PNGOUT into a file it asks for; failures say why.
# Usage: picture.sh DIRECTORY-OF-FESK
set -u
fesk="$1/fesk"
. "$(dirname "$0")/lib.sh"

# The width and height of a PNG file, from its header; "not a PNG" else.
png_size() {
  /usr/bin/python3 - "$1" <<'PY'
import struct, sys
try:
    head = open(sys.argv[1], "rb").read(24)
except OSError:
    head = b""
if len(head) == 24 and head[:8] == b"\x89PNG\r\n\x1a\n" and head[12:16] == b"IHDR":
    print("%d %d" % struct.unpack(">II", head[16:24]))
else:
    print("not a PNG")
PY
}

# want FILE "W H": the file is a PNG of that size.
want() {
  got=$(png_size "$1")
  [ "$got" = "$2" ] || fail "$1: $got, not a PNG of $2"
}

# A red line from (0, 0) to (100, 50), a circle on it and a word below
# it: 110 by 60 units with the margin.
printf '  0\nSECTION\n  2\nENTITIES\n  0\nLINE\n  8\n0\n 62\n1\n 10\n0\n 20\n0\n 11\n100\n 21\n50\n  0\nCIRCLE\n  8\n0\n 10\n50\n 20\n25\n 40\n10\n  0\nTEXT\n  8\n0\n 10\n70\n 20\n5\n 40\n5\n  1\nplan\n  0\nENDSEC\n  0\nEOF\n' >"$work/plan.dxf"

expect 0 "" "$fesk" "$work/plan.dxf" --png "$work/plan.png" -e 1
want "$work/plan.png" "1024 559"
expect 0 "" "$fesk" "$work/plan.dxf" --png "$work/small.png" --png-size 200 -e 1
want "$work/small.png" "200 109"
# After -o, and of the drawing as the work left it.
expect 0 "" "$fesk" "$work/plan.dxf" -o "$work/copy.dxf" --png "$work/after.png" \
  -e '(entmake (list (cons 0 "LINE") (list 10 0.0 0.0) (list 11 0.0 1000.0)))'
cmp -s "$work/plan.dxf" "$work/copy.dxf" && fail "-o did not save the edited drawing"
# 100 by 1000 units, 50 of margin on every side.
want "$work/after.png" "186 1024"
# A new drawing has nothing to draw: a blank square.
expect 0 "" "$fesk" --png "$work/empty.png" -e 1
want "$work/empty.png" "1024 1024"

# Failures: the message in the form -o uses, status 1, the work done.
expect 1 "fesk: $work/no/such/dir.png: cannot write: No such file or directory" \
  "$fesk" "$work/plan.dxf" --png "$work/no/such/dir.png" -e '(princ "ran")'
expect 1 "ran" "$fesk" --png "$work/no/such/dir.png" -e '(princ "ran")'
expect 2 "fesk: option requires an argument -- '--png'" "$fesk" --png
expect 2 "fesk: invalid picture size 'big'" "$fesk" --png "$work/x.png" --png-size big
expect 0 "--png OUT.png" "$fesk" --help

# PNGOUT asks for the file; an empty answer cancels, as SAVEAS does.
printf 'PNGOUT\n%s\n' "$work/asked.png" | "$fesk" "$work/plan.dxf" >/dev/null 2>&1
want "$work/asked.png" "1024 559"
expect 0 "PNG file: " sh -c "printf 'pngout\n%s\n' '$work/asked2.png' | '$fesk'"
want "$work/asked2.png" "1024 1024"
expect 0 "*Cancel*" sh -c "printf 'PNGOUT\n\n' | '$fesk'"
expect 0 "Cannot draw the picture: $work/no/dir.png: cannot write: No such file or directory" \
  sh -c "printf 'PNGOUT\n%s\n' '$work/no/dir.png' | '$fesk'"
exit "$status"
