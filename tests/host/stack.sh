#!/bin/sh
# The native stack floor on a small stack: a runaway recursion of
# interpreted code, data nested without end and deeply nested text end in
# the stack-limit error, not in a crash, and the kernel shell goes on to the
# next form.
# Usage: stack.sh DIRECTORY-OF-OXA
set -u
oxa="$1/oxa"
. "$(dirname "$0")/lib.sh"

# small_stack KIB INPUT PATTERN...: oxa reads INPUT on a stack of KIB KiB;
# it must exit normally and its output must hold each pattern.
small_stack() {
  kib=$1 input=$2
  shift 2
  out=$(printf '%s\n' "$input" | (ulimit -s "$kib" && "$oxa" --bare) 2>&1)
  rc=$?
  [ "$rc" -eq 0 ] || fail "stack of $kib KiB: exited with $rc on: $input"
  for pattern in "$@"; do
    printf '%s\n' "$out" | grep -qF -- "$pattern" || fail "stack of $kib KiB: no \"$pattern\" in: $out"
  done
}

limit="internal stack limit reached"
runaway='(defun runaway (n) (list (runaway n)))
(runaway 1)
(list (quote after) (+ 1 2))'
knots='(setq a (list 1))
(setq b (list 1))
(progn (rplaca a a) (rplaca b b) nil)
(equal a b)
(progn (prin1 a) nil)
(list (quote after) (+ 1 2))'

# Text nested 999 levels deep, within the reader's own bound of 1000: more
# than 64 KiB of stack holds.
deep_text="$(printf '%0999d' 0 | tr 0 '(')$(printf '%0999d' 0 | tr 0 ')')
(list (quote after) (+ 1 2))"

for kib in 256 64; do
  small_stack "$kib" "$runaway" "$limit" "(after 3)"
  small_stack "$kib" "$knots" "$limit" "(after 3)"
done
small_stack 64 "$deep_text" "$limit" "(after 3)"
exit "$status"
