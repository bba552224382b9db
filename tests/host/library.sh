#!/bin/sh
# The run-time library's hooks in the kernel shell, where the break loop
# reads the user's answers from standard input: an error with *break* set
# enters a break loop after its report, break reports its arguments first,
# and leaving the loop with cont goes back to the failed or broken code.
# Usage: library.sh DIRECTORY-OF-OXA
set -u
oxa="$1/oxa"
. "$(dirname "$0")/lib.sh"

library=$(cd "$(dirname "$0")/../../lisp/revazaz" && pwd)
# The sources in the load order the build uses.
loads=""
for f in $(sed -n 's/^set(REVAZAZ_SOURCES \(.*\))$/\1/p' "$library/files.cmake"); do
  loads="$loads -l $library/$f"
done

# answered INPUT RC PATTERN FORM: oxa with the library evaluates FORM with
# INPUT on standard input; the exit status and a line of its output.
answered() {
  input=$1 want_rc=$2 pattern=$3 form=$4
  # shellcheck disable=SC2086
  out=$(printf '%b' "$input" | "$oxa" --bare $loads -e "$form" 2>&1)
  rc=$?
  [ "$rc" -eq "$want_rc" ] || fail "$form exited with $rc, not $want_rc: $out"
  printf '%s\n' "$out" | grep -qF -- "$pattern" || fail "$form: no \"$pattern\" in: $out"
}

# Without *break*, the report alone, and the evaluation ends.
answered '' 1 '; error: bad argument type: listp 7' '(car 7)'
out=$(printf '' | "$oxa" --bare $loads -e '(car 7)' 2>&1)
case "$out" in *"Entering break loop"*) fail "a break loop without *break*: $out" ;; esac

# With *break*: the report, then a break loop over the failed computation;
# forms typed there are evaluated, and cont abandons the computation.
form='(progn (setq *break* t) (defun f (x) (car x)) (f 7))'
answered '(+ 1 2)\ncont\n' 1 '; error: bad argument type: listp 7' "$form"
answered '(+ 1 2)\ncont\n' 1 'Entering break loop' "$form"
answered '(+ 1 2)\ncont\n' 1 '1> 3' "$form"
answered '_%sys-break-level%\ncont\n' 1 '1> 1' "$form"
# an error inside the loop nests a second loop
answered '(car 8)\n_%sys-break-level%\ncont\ncont\n' 1 '2> 2' "$form"
answered '(car 8)\ncont\ncont\n' 1 '; error: bad argument type: listp 8' "$form"

# break reports its arguments and returns nil after cont.
answered 'cont\n' 0 '; break: look 1' '(progn (break "look" 1) (princ "after"))'
answered 'cont\n' 0 'after' '(progn (break "look" 1) (princ "after"))'
answered '*break-value*\ncont\n' 0 '1> ("look" 1)' '(break "look" 1)'

# interrupted INPUT RC PATTERN FORM: as answered, with a keyboard break (an
# interrupt signal) sent to oxa while FORM runs.
interrupted() {
  input=$1 want_rc=$2 pattern=$3 form=$4
  printf '%b' "$input" >"$work/in"
  # shellcheck disable=SC2086
  "$oxa" --bare $loads -e "$form" <"$work/in" >"$work/out" 2>&1 &
  pid=$!
  sleep 1
  kill -INT "$pid"
  # A shell that does not end after the break is stopped and fails.
  n=0
  while kill -0 "$pid" 2>/dev/null && [ "$n" -lt 100 ]; do sleep 0.1; n=$((n + 1)); done
  kill -KILL "$pid" 2>/dev/null
  wait "$pid"
  rc=$?
  out=$(cat "$work/out")
  [ "$rc" -eq "$want_rc" ] || fail "interrupted $form exited with $rc, not $want_rc: $out"
  printf '%s\n' "$out" | grep -qF -- "$pattern" || fail "interrupted $form: no \"$pattern\" in: $out"
}

# A keyboard break ends the evaluation with an error; with *break* set it
# enters a break loop instead, and cont resumes the interrupted loop.
interrupted '' 1 '; error: keyboard break' '(while t)'
interrupted '(setq stop t)\ncont\n' 0 '; keyboard break' '(progn (setq *break* t stop nil) (while (not stop)) (princ "resumed"))'
interrupted '(setq stop t)\ncont\n' 0 'resumed' '(progn (setq *break* t stop nil) (while (not stop)) (princ "resumed"))'
exit "$status"
