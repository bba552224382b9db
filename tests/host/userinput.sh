#!/bin/sh
# A program's input from a script (-s) and from standard input: the GET
# functions, entity picks given as points, the selection the user makes,
# and the end of the input while a program waits, which cancels it with a
# message naming the prompt instead of waiting for ever.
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

# A pick into a block reference: NENTSEL answers the line inside, the
# transformation (its origin row where the reference is) and the reference;
# ENTSEL the reference itself.
cat >"$work/nested.scr" <<'SCRIPT'
(entmake '((0 . "BLOCK") (2 . "PEG") (70 . 0) (10 0.0 0.0 0.0)))
(entmake '((0 . "LINE") (10 0.0 0.0 0.0) (11 4.0 0.0 0.0)))
(entmake '((0 . "ENDBLK")))
(entmake '((0 . "INSERT") (2 . "PEG") (10 100.0 0.0 0.0)))
(setq n (nentsel))
102,0
(princ (list "inner" (cdr (assoc 0 (entget (car n)))) (cdr (assoc 0 (entget (car (cadddr n)))))))
(princ (list "origin" (nth 3 (caddr n))))
(princ (list "outer" (cdr (assoc 0 (entget (car (entsel)))))))
102,0
SCRIPT
expect 0 "(inner LINE INSERT)" "$fesk" -s "$work/nested.scr"
expect 0 "(origin (100.0 0.0 0.0))" "$fesk" -s "$work/nested.scr"
expect 0 "(outer INSERT)" "$fesk" -s "$work/nested.scr"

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

# The GET functions from a script: INITGET's bits and keywords for the
# next call only, re-prompts with their messages, the local and global
# keywords, strings with and without spaces, the point forms, distances and
# angles by points, and GRREAD.
cat >"$work/get.scr" <<'SCRIPT'
(initget 7 "Width Height eXit")
(setq n (getint "\nHow many: "))
0
w
(princ (list "answers" n (getint)))
x
12
(initget "Yes No _Y N")
(getkword "Sure? [Yes/No]: ")
maybe
n
(getstring T "Name: ")
Ada Lovelace
(setq p (getpoint "\nFrom: "))
1,2
(princ (list "to" (getpoint p "To: ")))
@3<90
(princ (list "length" (getdist '(0 0) "Length: ")))
3,4
(princ (list "direction" (getorient "Dir: ")))
0,0
0,5
(princ (list "raw" (grread)))
7,8
SCRIPT
expect 0 "Value must be positive and nonzero." "$fesk" -s "$work/get.scr"
expect 0 "(answers Width 12)" "$fesk" -s "$work/get.scr"
expect 0 "Requires an integer value." "$fesk" -s "$work/get.scr"
expect 0 "Invalid option keyword." "$fesk" -s "$work/get.scr"
expect 0 '"N"' "$fesk" -s "$work/get.scr"
expect 0 '"Ada Lovelace"' "$fesk" -s "$work/get.scr"
expect 0 "(to (1.0 5.0 0.0))" "$fesk" -s "$work/get.scr"
expect 0 "(length 5.0)" "$fesk" -s "$work/get.scr"
expect 0 "Specify second point: 0,5" "$fesk" -s "$work/get.scr"
expect 0 "(direction 1.5708)" "$fesk" -s "$work/get.scr"
expect 0 "(raw (3 (7.0 8.0 0.0)))" "$fesk" -s "$work/get.scr"

# The input ends while the program waits: the program's *ERROR* gets
# "Function cancelled", and without one the command line reports it.
printf '%s\n' '(defun *error* (m) (princ (strcat "caught: " m)))' '(entsel "Which one? ")' >"$work/ends.scr"
expect 1 'fesk: no more input at the prompt "Which one? "' "$fesk" -s "$work/ends.scr"
expect 1 "caught: Function cancelled" "$fesk" -s "$work/ends.scr"
expect 1 "; error: Function cancelled" sh -c "'$fesk' -e '(ssget)' </dev/null"
expect 1 'fesk: no more input at the prompt "Enter an integer: "' sh -c "'$fesk' -e '(getint)' </dev/null"
# What a blank left of an answer is the next entry of the command line,
# not the answer to a later question.
printf '(getstring "S: ")\nabc def\n(getstring "T: ")\nxyz\n' >"$work/ahead.scr"
expect 0 'Unknown command "DEF".' "$fesk" -s "$work/ahead.scr"
expect 0 '"xyz"' "$fesk" -s "$work/ahead.scr"
exit "$status"
