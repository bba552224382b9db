#!/bin/sh
# A program's input from a script (-s) and from standard input: entity
# picks given as points, the selection the user makes, and the end of the
# input while a program waits, which cancels it with a message naming the
# prompt instead of waiting for ever.
# Usage: userinput.sh DIRECTORY-OF-FESK
set -u
fesk="$1/fesk"
. "$(dirname "$0")/lib.sh"

# A line from (0,0) to (10,0) and a circle of radius 2 at (20,0).
cat >"$work/shapes.scr" <<'SCRIPT'
(entmake '((0 . "LINE") (10 0.0 0.0 0.0) (11 10.0 0.0 0.0)))
(entmake '((0 . "CIRCLE") (10 20.0 0.0 0.0) (40 . 2.0)))
SCRIPT

# Picks: a point on the line, one where nothing is and Enter (both nil).
cat "$work/shapes.scr" - >"$work/picks.scr" <<'SCRIPT'
(setq e (entsel "\nPick a line: "))
5,0
(princ (strcat "picked " (cdr (assoc 0 (entget (car e))))))
(princ (list "missed" (entsel)))
50,50
(princ (list "none" (entsel)))

SCRIPT
expect 0 "Pick a line: 5,0" "$fesk" -s "$work/picks.scr"
expect 0 "picked LINE" "$fesk" -s "$work/picks.scr"
expect 0 "(missed nil)" "$fesk" -s "$work/picks.scr"
expect 0 "(none nil)" "$fesk" -s "$work/picks.scr"

# Select objects: two picks, a window, then Enter; the same from a pipe.
cat "$work/shapes.scr" - >"$work/select.scr" <<'SCRIPT'
(setq s (ssget))
5,0
w
17,-3
23,3

(princ (strcat "selected " (itoa (sslength s))))
SCRIPT
expect 0 "1 found, 2 total" "$fesk" -s "$work/select.scr"
expect 0 "selected 2" "$fesk" -s "$work/select.scr"
expect 0 "selected 2" sh -c "'$fesk' <'$work/select.scr'"

# The input ends while the program waits: the program's *ERROR* gets
# "Function cancelled", and without one the command line reports it.
printf '%s\n' '(defun *error* (m) (princ (strcat "caught: " m)))' '(entsel "Which one? ")' >"$work/ends.scr"
expect 1 'fesk: no more input at the prompt "Which one? "' "$fesk" -s "$work/ends.scr"
expect 1 "caught: Function cancelled" "$fesk" -s "$work/ends.scr"
expect 1 "; error: Function cancelled" sh -c "'$fesk' -e '(ssget)' </dev/null"
exit "$status"
