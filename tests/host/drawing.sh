#!/bin/sh
# fesk's drawing: the one named on the command line or a new one, saved
# with -o at the end and by SAVE and SAVEAS, and the messages for files it
# cannot use.
# Usage: drawing.sh DIRECTORY-OF-FESK
set -u
fesk="$1/fesk"
. "$(dirname "$0")/lib.sh"

# A drawing written by hand in a layout of its own (CRLF, padded codes,
# reals as "1.50" and "2"): saved unchanged, it comes back byte for byte.
printf '999\r\nby hand\r\n  0\r\nSECTION\r\n  2\r\nENTITIES\r\n  0\r\nLINE\r\n  8\r\nWALLS\r\n 10\r\n1.50\r\n 20\r\n2\r\n 11\r\n3.0\r\n 21\r\n4.0\r\n  0\r\nENDSEC\r\n  0\r\nEOF\r\n' >"$work/hand.dxf"
expect 0 "" "$fesk" "$work/hand.dxf" -o "$work/hand-out.dxf" -e 1
cmp -s "$work/hand.dxf" "$work/hand-out.dxf" || fail "-o changed a drawing nobody edited"

# A new drawing from the template loads again and saves the same text.
expect 0 "" "$fesk" -o "$work/new.dxf" -e 1
grep -q "^LAYER" "$work/new.dxf" || fail "the new drawing has no layer table"
expect 0 "" "$fesk" "$work/new.dxf" --output "$work/new2.dxf" -e 1
cmp -s "$work/new.dxf" "$work/new2.dxf" || fail "a new drawing changed on its way through fesk"

# SAVEAS asks for the file; SAVE then writes the drawing's own file.
printf 'SAVEAS\n%s\n' "$work/saved.dxf" | "$fesk" >/dev/null 2>&1
cmp -s "$work/new.dxf" "$work/saved.dxf" || fail "SAVEAS did not save the new drawing"
rm -f "$work/saved2.dxf"
cp "$work/hand.dxf" "$work/saved2.dxf"
printf 'save\n' | "$fesk" "$work/saved2.dxf" >/dev/null 2>&1
cmp -s "$work/hand.dxf" "$work/saved2.dxf" || fail "SAVE did not write the drawing back to its file"
expect 0 "*Cancel*" sh -c "printf 'SAVEAS\n' | '$fesk'"

# Every save sends the application the save message first: what its save
# hook does is in the file, and what it writes comes before the next prompt.
# A hook that fails is reported and the drawing is saved all the same.
hook='(progn (push (function (lambda () (princ "saving") (ads-entmake (entlist->lresb (quote ((0 . "POINT") (10 7.0 8.0 0.0))))))) *save-hooks*) t)'
failing_hook='(progn (push (function (lambda () (car 1))) *save-hooks*) t)'
made_point='(cdr (assoc 10 (entget (entlast))))'
expect 0 "saving" "$fesk" -x "$hook" -o "$work/hooked.dxf" -e 1
expect 0 "(7.0 8.0 0.0)" "$fesk" "$work/hooked.dxf" -e "$made_point"
out=$(printf 'SAVEAS\n%s\n(princ "next")\n' "$work/hooked-as.dxf" | "$fesk" -x "$hook" -s /dev/stdin 2>&1)
printf '%s\n' "$out" | grep -A1 "^Save drawing as: " | grep -qx "saving" || fail "SAVEAS: the save hook's output is not where the save is: $out"
expect 0 "(7.0 8.0 0.0)" "$fesk" "$work/hooked-as.dxf" -e "$made_point"
cp "$work/hand.dxf" "$work/hooked-save.dxf"
printf 'SAVE\n' | "$fesk" "$work/hooked-save.dxf" -x "$hook" -s /dev/stdin >/dev/null 2>&1
expect 0 "(7.0 8.0 0.0)" "$fesk" "$work/hooked-save.dxf" -e "$made_point"
expect 0 "; error: bad argument type: listp 1" "$fesk" -x "$failing_hook" -o "$work/failed-hook.dxf" -e 1
cmp -s "$work/new.dxf" "$work/failed-hook.dxf" || fail "a failing save hook stopped the save"

# Files fesk cannot use end it with status 1 before the module loads; a bad
# command line stays status 2.
printf 'AC1015\0\0\0binary' >"$work/plan.dwg"
printf '  0\nSECTION\n  2\nENTITIES\n  0\nLINE\n 10\nwide\n  0\nENDSEC\n  0\nEOF\n' >"$work/bad.dxf"
expect 1 "fesk: $work/missing.dxf: cannot open: No such file or directory" "$fesk" "$work/missing.dxf" -e 1
expect 1 "fesk: $work/plan.dwg:1: a DWG file, not DXF: DWG is not supported" "$fesk" "$work/plan.dwg" -e 1
: >"$work/empty.dxf"
expect 1 "fesk: $work/empty.dxf:1: empty file: not a DXF drawing" "$fesk" "$work/empty.dxf" -e 1
expect 1 "fesk: $work/bad.dxf:7: bad real number 'wide' in group 10" "$fesk" "$work/bad.dxf" -e 1
expect 2 "fesk: option requires an argument -- '-o'" "$fesk" -o
# A save that fails says so and makes the status 1; the work itself ran.
expect 1 "fesk: $work/no/such/dir.dxf: cannot write:" "$fesk" -o "$work/no/such/dir.dxf" -e '(princ "ran")'
expect 1 "ran" "$fesk" -o "$work/no/such/dir.dxf" -e '(princ "ran")'
exit "$status"
