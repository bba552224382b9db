#!/bin/sh
# The shell starts with the run-time library of the module beside it, or
# with the kernel alone under --bare; a shell with no library beside it
# says so once and goes on with the kernel alone.
# Usage: library.sh PATH-OF-OXA
set -u
oxa="$1"
. "$(dirname "$0")/../host/lib.sh"

# the macros and read syntax of the library, and fast links on
expect 0 "(2 (a b) T T)" "$oxa" -e "(list (when t 1 2) '(a b) (boundp 'when) (fast-link))"
expect 0 "(nil nil)" "$oxa" --bare -e "(list (boundp (quote when)) (fast-link))"
expect 1 "no function definition: when" "$oxa" --bare -e "(when t 1)"
# --bare among the loads, and the library under the loads and case files
echo "(setq loaded (list (unless nil 7)))" >"$work/one.lsp"
expect 0 "(7)" "$oxa" -l "$work/one.lsp" -e loaded
echo "(setq loaded (list (boundp (quote when))))" >"$work/bare.lsp"
expect 0 "(nil)" "$oxa" -l "$work/bare.lsp" --bare -e loaded
echo "(unless nil 5) => 5" >"$work/lib.cases"
expect 0 "1 passed, 0 failed" "$oxa" --cases "$work/lib.cases"
expect 0 "Usage: oxa [--bare]" "$oxa" --help

# A copy of the shell without the module beside it.
cp "$oxa" "$work/oxa"
out=$("$work/oxa" -e "(list 1 (boundp (quote when)))" 2>"$work/err")
[ "$out" = "(1 nil)" ] || fail "the shell without a library printed: $out"
[ "$(grep -c "no run-time library in $work/revazaz.arx" "$work/err")" = 1 ] ||
  fail "the missing library was not said once: $(cat "$work/err")"
out=$("$work/oxa" --bare -e 1 2>&1)
[ "$out" = "1" ] || fail "--bare without a library printed: $out"
# A module file without the library entry counts as none.
echo "not a module" >"$work/revazaz.arx"
expect 0 "no run-time library in $work/revazaz.arx" "$work/oxa" -e 1
exit $status
