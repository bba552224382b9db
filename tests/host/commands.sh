#!/bin/sh
# fesk's built-in commands typed in a script: their answers on the same
# line (each blank an Enter) or on the lines after, bad answers asked
# again, the end of the script cancelling a command, UNDO, QUIT, and what
# they made as the saved drawing has it.
# Usage: commands.sh DIRECTORY-OF-FESK
set -u
fesk="$1/fesk"
. "$(dirname "$0")/lib.sh"

# Entities typed both ways, one undone, saved; the file holds what is left.
cat >"$work/draw.scr" <<SCR
LINE 0,0 10,0 10,5 
CIRCLE
5,5
radius
2.5
POINT 7,7
U
PLINE 0,0 @3,0 @0,3 c
SAVEAS $work/drawn.dxf
SCR
expect 0 "Requires numeric distance or two points." "$fesk" -s "$work/draw.scr"
[ "$(grep -c '^LINE$' "$work/drawn.dxf")" -eq 2 ] || fail "LINE did not make its two lines"
grep -q '^CIRCLE$' "$work/drawn.dxf" || fail "CIRCLE did not ask again after a bad radius"
grep -q '^POINT$' "$work/drawn.dxf" && fail "U left the point in the drawing"
grep -q '^LWPOLYLINE$' "$work/drawn.dxf" || fail "PLINE made no polyline"

# A command the script leaves unfinished is cancelled: nothing half made.
printf 'LINE 0,0 5,5\n' >"$work/open.scr"
expect 0 "*Cancel*" "$fesk" -s "$work/open.scr" -o "$work/open.dxf"
grep -q '^LINE$' "$work/open.dxf" && fail "a cancelled LINE left its segment"

# Unknown commands, and what follows a finished command on its line.
expect 0 'Unknown command "NOSUCH".' sh -c "printf 'NOSUCH\n' | '$fesk'"
expect 0 "2.0" sh -c "printf 'CIRCLE 0,0 2 (cdr (assoc 40 (entget (entlast))))\n' | '$fesk'"

# An application's command alone on its line takes its answers from the
# lines after it; with answers on its line, from there.
printf 't1\n1,2\nt1 5,6\n' >"$work/app.scr"
expect 0 "(1.0 2.0 0.0)" "$fesk" -e '(defun c:t1 () (print (getpoint "P: ")))' -s "$work/app.scr"
expect 0 "(5.0 6.0 0.0)" "$fesk" -e '(defun c:t1 () (print (getpoint "P: ")))' -s "$work/app.scr"

# A program's commands show their prompts and items while CMDECHO is 1,
# and nothing of them once it is 0.
expect 0 "Specify next point or [Undo]: 3.0000,4.0000" "$fesk" -e "(command \"LINE\" '(0 0) '(3 4) \"\")"
out=$("$fesk" -e "(setvar \"CMDECHO\" 0)" -e "(command \"LINE\" '(0 0) '(3 4) \"\")" 2>&1)
case "$out" in *Specify*) fail "CMDECHO 0 still showed the prompts: $out" ;; esac

# A command a program leaves waiting takes the rest from the script; a
# pause takes one answer there.
printf '%s\n' "(command \"LINE\" '(0 0) pause)" "5,5" "6,6" "" "(cdr (assoc 11 (entget (entlast))))" >"$work/pause.scr"
expect 0 "(6.0 6.0 0.0)" "$fesk" -s "$work/pause.scr"

# An AutoLISP expression at a command's prompt answers with its value; a
# COMMAND call made there is refused.
printf '%s\n' "LINE" "(list 0 0)" "(list 3 4)" "" "(cdr (assoc 11 (entget (entlast))))" \
  "CIRCLE 0,0 (* 2 3)" "(cdr (assoc 40 (entget (entlast))))" "POINT (command \"LINE\")" >"$work/lisp.scr"
expect 0 "(3.0 4.0 0.0)" "$fesk" -s "$work/lisp.scr"
expect 0 "6.0" "$fesk" -s "$work/lisp.scr"
expect 0 'ACAD command rejected: "LINE"' "$fesk" -s "$work/lisp.scr"

# QUIT ends fesk; what comes after it is not run.
expect 0 "" sh -c "printf 'QUIT\n(princ \"after\")\n' | '$fesk' | grep -v after"
out=$(printf 'QUIT\n(princ "after-quit")\n' | "$fesk" 2>&1)
case "$out" in *after-quit*) fail "fesk went on after QUIT: $out" ;; esac
exit "$status"
