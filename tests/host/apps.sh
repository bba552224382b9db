#!/bin/sh
# fesk's registry of external functions and the host services behind the
# bridge's primitives, through the running module: a function that Lisp
# code declares is invoked by name and its answer comes back; files are
# found on the support path; the configuration persists between runs.
# Usage: apps.sh DIRECTORY-OF-FESK
set -u
fesk="$1/fesk"
. "$(dirname "$0")/lib.sh"

# last_is EXPECTED ARGS...: the last line of fesk's standard output, with
# exit status 0 and nothing on standard error.
last_is() {
  want=$1
  shift
  env XDG_CONFIG_HOME="$work/config" FESK_SUPPORT_PATH="$work/support" "$fesk" "$@" >"$work/stdout" 2>"$work/stderr"
  rc=$?
  got=$(tail -n 1 "$work/stdout")
  [ "$got" = "$want" ] || fail "fesk $*: last line \"$got\", not \"$want\" (stderr: $(cat "$work/stderr"))"
  [ "$rc" -eq 0 ] && [ ! -s "$work/stderr" ] || fail "fesk $*: exit status $rc, standard error: $(cat "$work/stderr")"
}

# An external function declared by Lisp code replaces the command line's
# own: fesk finds it under the same name, invokes it with the command's
# name as its argument, and shows the text of its answer.
printf 'hello\n' >"$work/command.scr"
last_is "ran hello" \
  -x '(defun-external fesk-command (name) (lads-retval (reslist->lresb (list 0 (string-append "ran " name) ""))))' \
  -s "$work/command.scr"
# A command declared to the host alone (C:NAME) runs from the command line
# through the registry, and what it writes comes before the next prompt.
printf 'greet\nnothing\n' >"$work/greet.scr"
out=$("$fesk" -x '(extern-define "C:GREET" (function (lambda () (princ "greetings") (terpri) (ads-retvoid))))' \
  -s "$work/greet.scr" 2>/dev/null | tail -n 4 | tr '\n' '|')
[ "$out" = 'Command: greet|greetings|Command: nothing|Unknown command "NOTHING".|' ] ||
  fail "the declared command ran as: $out"

# Declared twice, a name keeps its code; undeclared, the host forgets it.
last_is "(T T)" -x '(defun-external probe () (ads-retint 1))' \
  -x '(list (eql (extern-code "probe") (extern-define "PROBE" (quote probe))) (in-ads-check))'
last_is "nil" -x '(defun-external probe () nil)' -x '(extern-undefine "probe")' -x '(extern-code "probe")'

# Files: the current directory, then the support path; '/' and '\' alike.
mkdir -p "$work/support/sub"
echo '(princ)' >"$work/support/sub/found.lsp"
echo '(princ)' >"$work/support/top.lsp"
last_is "\"$work/support/top.lsp\"" -x '(as:findfile "top.lsp")'
last_is "\"$work/support/sub/found.lsp\"" -x "(as:findfile \"$work\\\\support\\\\sub\\\\found.lsp\")"
last_is "nil" -x '(as:findfile "missing.lsp")'

# Applications: the module fesk runs is loaded; a file that exists can be
# loaded once; one that does not fails.
last_is "(\"$(cd "$1" && pwd)/revazaz.arx\")" -x '(ads-arxloaded)'
echo module >"$work/support/other.arx"
last_is "(\"other.arx\" nil (\"$work/support/other.arx\") \"other.arx\" nil)" \
  -x '(list (ads-xload "other.arx" nil) (ads-xload "other.arx" nil) (ads-loaded) (ads-xunload "other.arx") (ads-loaded))'
last_is "failed" -x '(ads-xload "nothere.arx" (quote failed))'
last_is "(\"MYAPP\" nil)" -x '(list (REGAPP "MYAPP") (REGAPP "myapp"))'

# The configuration lives in a file under XDG_CONFIG_HOME.
last_is '"two"' -x '(ads-setcfg "AppData/test/one" "two")'
last_is '"two"' -x '(ads-getcfg "AppData/test/one")'
grep -qxF 'AppData/test/one=two' "$work/config/fesk/fesk.cfg" || fail "no entry in $work/config/fesk/fesk.cfg"
last_is "nil" -x '(ads-getcfg "AppData/test/none")'

# One application's function called by another by name, through the host:
# the arguments go with the call, the answer comes back; a name nobody
# declared answers nil.  The host keeps AutoLISP symbols' values.
last_is "((42) nil)" -x '(defun-external twice (x) (ads-retint (* 2 x)))' \
  -x '(list (lresb->reslist (ads-invoke "twice" (reslist->lresb (quote (21))))) (ads-invoke "nobody"))'
last_is '((1 "a") nil)' \
  -x '(progn (ads-putsym "k" (reslist->lresb (quote (1 "a")))) (list (lresb->reslist (ads-getsym "K")) (ads-getsym "none")))'

# Screens, dialogs and the environment without a window.
expect 0 "hello there" "$fesk" -x '(as:alert "hello there")'
last_is "(nil nil nil nil nil (1 (0.0 0.0) (1.0 1.0)))" \
  -x '(list (GRAPHSCR) (TEXTSCR) (GRCLEAR) (GRDRAW (quote (0 0)) (quote (1 1)) 1) (GRTEXT) (ads-vports))'
last_is "nil" -x '(as:getfiled "Open" "" "lsp" 0)'
got=$(FESK_GETFILED=/tmp/chosen.lsp "$fesk" -x '(as:getfiled "Open" "" "lsp" 0)' 2>&1 | tail -n 1)
[ "$got" = '"/tmp/chosen.lsp"' ] || fail "the file dialog answered $got"
got=$(FESK_TEST_VALUE=here "$fesk" -x '(list (ads-getenv "FESK_TEST_VALUE") (ads-getenv "FESK_TEST_UNSET"))' 2>&1 | tail -n 1)
[ "$got" = '("here" nil)' ] || fail "the environment answered $got"
exit "$status"
