#!/bin/sh
# fesk's command line: -l, -e, -x and -s in the order given, the value of
# the last -e as the last line of standard output, "; error:" on standard
# error with exit status 1, the command line read from a pipe (expressions
# over several lines, !NAME, commands, a malformed expression after which
# the command line goes on), --compile and --cases.
# Usage: cmdline.sh DIRECTORY-OF-FESK
set -u
fesk="$1/fesk"
. "$(dirname "$0")/lib.sh"

# run ARGS...: fesk with no input; its standard output in $out, standard
# error in $err, exit status in $rc.
run() {
  out=$("$fesk" "$@" 2>"$work/stderr" </dev/null)
  rc=$?
  err=$(cat "$work/stderr")
}

# piped INPUT ARGS...: the same with INPUT on standard input.
piped() {
  input=$1
  shift
  out=$(printf '%s' "$input" | "$fesk" "$@" 2>"$work/stderr")
  rc=$?
  err=$(cat "$work/stderr")
}

# check WHAT WANT-RC WANT-LAST-LINE WANT-STDERR: the exit status, the last
# line of standard output and the whole of standard error.
check() {
  [ "$rc" -eq "$2" ] || fail "$1: exit status $rc, not $2 (out: $out; err: $err)"
  last=$(printf '%s\n' "$out" | tail -n 1)
  [ "$last" = "$3" ] || fail "$1: last line \"$last\", not \"$3\" (out: $out)"
  [ "$err" = "$4" ] || fail "$1: standard error \"$err\", not \"$4\""
}

# has WHAT TEXT: standard output holds the line TEXT.
has() {
  printf '%s\n' "$out" | grep -qxF -- "$2" || fail "$1: no line \"$2\" in: $out"
}

# ---- -e, -x, -l, -s in order -------------------------------------------------

run -e '(+ 1 2)'
check "one -e" 0 "3" ""
run -e '(princ "text")' -e '(list 1 "a" (quote b))'
check "the program's output before the value" 0 '(1 "a" B)' ""
has "the program's output" 'text'
has "the value on a line of its own" '"text"'
run -e '(princ "no newline")'
check "a value after output without a newline" 0 '"no newline"' ""
run -x '(car (quote (1 2)))'
check "-x" 0 "1" ""
run -x '(symbol-name (car (as:read (make-string-input-stream "(abc)"))))'
check "-x reaches the bridge's primitives" 0 '"ABC"' ""

cat >"$work/first.lsp" <<'EOF'
(setq order (list "first"))
EOF
cat >"$work/second.lsp" <<'EOF'
(setq order (cons "second" order))
(defun twice (x) (* 2 x))
EOF
run -l "$work/first.lsp" -e 'order' -l "$work/second.lsp" -e 'order' -e '(twice 21)'
check "-l and -e in order" 0 "42" ""
has "-l and -e in order" '("first")'
has "-l and -e in order" '("second" "first")'

printf '(setq n 4)\n(setq n (* n n))\n' >"$work/square.scr"
run -e '(setq n 3)' -s "$work/square.scr" -e 'n'
check "-s between two -e" 0 "16" ""
has "-s shows its lines as typed" "Command: (setq n (* n n))"
run -s "$work/square.scr" -e '(setq n 2)' -s "$work/square.scr"
check "-s, -e, -s" 0 "16" ""

# LOAD finds a program by fesk's file search too (the support path).
mkdir -p "$work/support"
printf '(defun from-support () "found")\n' >"$work/support/supported.lsp"
out=$(FESK_SUPPORT_PATH="$work/support" "$fesk" -e '(load "supported")' -e '(from-support)' 2>"$work/stderr" </dev/null)
rc=$?
err=$(cat "$work/stderr")
check "LOAD over the support path" 0 '"found"' ""

# ---- errors ------------------------------------------------------------------

run -e '(+ 1 "a")'
check "an error" 1 "" '; error: bad argument type: numberp: "a"'
run -e '(+ 1 "a")' -e '(+ 2 3)'
check "the steps go on after an error" 1 "5" '; error: bad argument type: numberp: "a"'
run -x '(car 5)'
check "an error in -x" 1 "" "; error: bad argument type: listp 5"
run -e '(+ 1'
check "an incomplete -e" 1 "" "; error: malformed list on input"
run -e '(+ 1 2))'
check "a malformed -e" 1 "" "; error: extra right paren on input"
run -l "$work/missing.lsp" -e '(+ 1 1)'
[ "$rc" -eq 1 ] || fail "a file that does not load: exit status $rc"
has "the steps go on after a failed load" "2"
run -s "$work/missing.scr"
check "a missing script" 1 "" "fesk: cannot open the script $work/missing.scr: No such file or directory"
run -x '(exit 3)'
[ "$rc" -eq 3 ] || fail "(exit 3): exit status $rc, not 3"

# Output that cannot be written ends in a message and status 1.
if [ -w /dev/full ]; then
  for args in "-e 1" "-x 1" "--help"; do
    # shellcheck disable=SC2086
    err=$("$fesk" $args 2>&1 >/dev/full </dev/null)
    rc=$?
    if [ "$rc" -ne 1 ] || [ "$err" != "fesk: write error: No space left on device" ]; then
      fail "fesk $args >/dev/full: status $rc, said: $err"
    fi
  done
fi

# ---- the command line, from a pipe ----------------------------------------------

piped '(setq x 10)
!x
(+ x
   1
)
(list "a"
"b")
'
check "expressions over several lines" 0 '("a" "b")' ""
has "!NAME shows a value" "10"
has "a continued expression" "(_>    1"
has "a continued expression's value" "11"
has "a continued list" '("a" "b")'

piped '(+ 1 2))
(a.b 1)
(+ 3 4)
'
check "malformed expressions and the line going on" 1 "7" "; error: extra right paren on input
; error: dot in symbol name on input: a.b"

piped 'nosuch
(defun c:greet () (princ "hello from greet") (princ))
greet
'
check "commands" 0 "hello from greet" ""
has "an unknown command" 'Unknown command "NOSUCH".'
has "a C: command" "Command: greet"
has "a C: command's output" "hello from greet"

piped '(+ 1
'
check "the end of input inside an expression" 1 "Command: (+ 1" "; error: malformed list on input"

# A script's own lines are the command line's input while it runs; the
# command line on standard input goes on after it.
printf '(setq from-script 7)\n' >"$work/seven.scr"
piped '!from-script
' -s "$work/seven.scr"
check "-s alone ends fesk" 0 "7" ""

# ---- --compile and --cases -----------------------------------------------------

cat >"$work/program.lsp" <<'EOF'
(defun square (x / y) (setq y (* x x)) y)
(setq squares (mapcar 'square '(1 2 3)))
EOF
run --compile "$work/program.lsp" -o "$work/program.fsl"
check "--compile" 0 "" ""
run -l "$work/program.fsl" -e 'squares'
check "the compiled program" 0 "(1 4 9)" ""
run --compile "$work/program.lsp" -o "$work/keyed.fsl" --key "a key"
check "--compile --key" 0 "" ""
cmp -s "$work/program.fsl" "$work/keyed.fsl" && fail "--key left the compiled code as it was"
run -l "$work/keyed.fsl" -e 'squares'
check "the keyed program" 0 "(1 4 9)" ""
run --compile "$work/program.lsp"
check "--compile without -o" 0 "" ""
[ -s "$work/program.fsl" ] || fail "--compile without -o wrote no $work/program.fsl"
run --compile
check "--compile without a source" 2 "" "fesk: --compile takes at least one SOURCE"
printf '(defun broken (\n' >"$work/broken.lsp"
run --compile "$work/broken.lsp"
check "--compile of a malformed source" 1 "" "$work/broken.lsp:1: malformed list on input"
[ -e "$work/broken.fsl" ] && fail "--compile of a malformed source wrote a file"

# The example programs give the same output, and the same exit status,
# interpreted and compiled, driven by the same command-line scripts.
examples="$(dirname "$0")/../../examples/autolisp"
# A program with dialogs takes its user's actions from NAME.dlgscr and
# finds its dialog file beside it, on the support path.
for program in "$examples"/*.lsp; do
  name=$(basename "$program" .lsp)
  [ -f "$examples/$name.scr" ] || continue
  set --
  [ -f "$examples/$name.dlgscr" ] && set -- --dialog-script "$examples/$name.dlgscr"
  FESK_SUPPORT_PATH=$examples run "$@" -l "$program" -s "$examples/$name.scr"
  interpreted=$out interpreted_rc=$rc interpreted_err=$err
  # its dialogs ran to their end on the script's actions
  [ $# -eq 0 ] || [ "$rc" -eq 0 ] || fail "$name's dialogs: exit status $rc: $err"
  run --compile "$program" -o "$work/$name.fsl"
  [ "$rc" -eq 0 ] || fail "--compile $name: exit status $rc: $err"
  FESK_SUPPORT_PATH=$examples run "$@" -l "$work/$name.fsl" -s "$examples/$name.scr"
  [ "$out" = "$interpreted" ] || fail "$name compiled printed:
$out
interpreted:
$interpreted"
  if [ "$rc" != "$interpreted_rc" ] || [ "$err" != "$interpreted_err" ]; then
    fail "$name compiled: status $rc, errors \"$err\"; interpreted: $interpreted_rc, \"$interpreted_err\""
  fi
  has "$name runs its command" "Command: $(head -n 1 "$examples/$name.scr")"
done

cat >"$work/good.cases" <<'EOF'
;;; AutoLISP read and printed as AutoLISP prints it
(list 1 "a" 'b)        => (1 "a" B)
(setq kept 5)          => 5
(+ kept
   1)                  => 6
(+ 1 "a")              !! bad argument type: numberp: "a"
EOF
run --cases "$work/good.cases"
check "--cases" 0 "4 passed, 0 failed" ""
printf '(+ 1 1)  => 3\n' >"$work/bad.cases"
run --cases "$work/good.cases" "$work/bad.cases"
check "--cases with a failure" 1 "4 passed, 1 failed" ""
has "--cases with a failure" "  actual   value 2"
exit "$status"
