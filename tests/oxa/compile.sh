#!/bin/sh
# oxa --compile: compiled files that load with the effects of the sources,
# one output for several sources, keyed code, the FILE:LINE: message of a
# source that does not read or does not compile, and no output left behind
# by a failed compilation.
# Usage: compile.sh PATH-OF-OXA
set -u
oxa="$1"
lisp=$(cd "$(dirname "$0")/../../lisp" && pwd)
. "$(dirname "$0")/../host/lib.sh"
cd "$work" || exit 1

cat >ok.lsp <<'L'
; definitions, a variable, output and a value, in source order
(defvar *calls* 0)
(defun fib (n) (setq *calls* (1+ *calls*)) (if (<& n 2) n (+& (fib (-& n 1)) (fib (-& n 2)))))
(princ "loaded ")
(list (fib 10) *calls*)
L
cat >more.lsp <<'L'
(defun twice (x) (list x x))
L

expect 0 "" "$oxa" --bare --compile ok.lsp
[ -f ok.fsl ] || fail "no ok.fsl"
expect 0 "loaded (55 177)" "$oxa" --bare -e '(load "ok.fsl")'
expect 0 "" "$oxa" --bare --compile ok.lsp more.lsp -o both.fsl
expect 0 "(T (a a))" "$oxa" --bare -e '(progn (load "both.fsl") (list (xsubrp fib) (twice (quote a))))'
# each source into its own file without -o
expect 0 "" "$oxa" --bare --compile more.lsp ok.lsp
[ -f more.fsl ] || fail "no more.fsl"

# keyed code loads the same and does not show the plain code
expect 0 "" "$oxa" --bare --compile ok.lsp --key s3cr3t -o keyed.fsl
expect 0 "loaded (55 177)" "$oxa" --bare -e '(load "keyed.fsl")'
cmp -s ok.fsl keyed.fsl && fail "keyed code is stored plainly"

# errors: the file and line, status 1, no output file
printf '(defun f (x)\n  (car x))\n\n(setq 1 2)\n' >bad.lsp
expect 1 "bad.lsp:4: compile: not a variable name: 1" "$oxa" --bare --compile bad.lsp
[ -f bad.fsl ] && fail "bad.fsl left behind"
printf '(defun f (x)\n\n  (car x)' >cut.lsp
expect 1 "cut.lsp:1: " "$oxa" --bare --compile cut.lsp
[ -f cut.fsl ] && fail "cut.fsl left behind"
# a failing source among several writes none of the outputs
rm -f more.fsl
expect 1 "bad.lsp:4:" "$oxa" --bare --compile more.lsp bad.lsp
[ -f more.fsl ] && fail "more.fsl written although bad.lsp failed"
# a previous output stays as it was
cp ok.fsl keep.fsl
expect 1 "bad.lsp:4:" "$oxa" --bare --compile bad.lsp -o keep.fsl
cmp -s ok.fsl keep.fsl || fail "a failed compilation changed the existing output"
expect 1 "missing.lsp:1: " "$oxa" --bare --compile missing.lsp
expect 2 "takes at least one SOURCE" "$oxa" --bare --compile
expect 2 "-o takes one argument" "$oxa" --bare --compile ok.lsp -o

# The compiled compiler beside oxa (which --compile uses) compiles the
# compiler's sources into the same text as the compiler run from them did.
compiled=$(dirname "$oxa")/compiler.fsl
if [ -f "$compiled" ]; then
  sources=$("$oxa" --bare -l "$lisp/compiler/compiler.lsp" -e '(progn (mapc (function (lambda (f) (princ f) (terpri))) *compiler-sources*) nil)' | tr -d '\r' | grep -v '^nil$')
  # shellcheck disable=SC2086
  expect 0 "" "$oxa" --bare --compile $sources -o self.fsl
  cmp -s "$compiled" self.fsl || fail "the compiled compiler compiles itself differently"
else
  fail "no compiled compiler beside $oxa"
fi

exit $status
