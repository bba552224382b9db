#!/bin/sh
# The kernel shell's exit status: every failure gives a message and a
# non-zero status (a file that cannot be read, a directory, output that
# cannot be written), files of any size load, and (exit CODE) ends with CODE.
# Usage: status.sh DIRECTORY-OF-OXA
set -u
oxa="$1/oxa"
. "$(dirname "$0")/lib.sh"

# A file far larger than any one string: 2,100,000 forms, 35.7 MB.
big="$work/big.lsp"
{
  echo '(setq n 0)'
  yes '(setq n (+ n 1))' | head -n 2100000
  echo '(princ n)'
} >"$big"
expect 0 "2100000" "$oxa" --bare "$big"

# Files that cannot be read, and case files among them.
mkdir "$work/dir"
expect 1 "oxa: cannot open file: $work/dir: Is a directory" "$oxa" --bare "$work/dir"
expect 1 "oxa: cannot open file: $work/missing: No such file or directory" "$oxa" --bare "$work/missing"
echo '(setq seen 1)' >"$work/first.lsp"
expect 1 "oxa: cannot open file: $work/dir: Is a directory" "$oxa" --bare "$work/first.lsp" "$work/dir"
echo '(car 1)' >"$work/error.lsp"
expect 1 "error: bad argument type: listp 1" "$oxa" --bare "$work/error.lsp"
expect 1 "cannot open case file: $work/dir: Is a directory" "$oxa" --bare --cases "$work/dir"
printf '(+ 1 2)  => 3\n' >"$work/good.cases"
expect 1 "1 passed, 1 failed" "$oxa" --bare --cases "$work/good.cases" "$work/missing"

# Output that cannot be written: through the kernel's streams and through
# the shell's own printing of a value or of its help.
# full COMMAND...: run with standard output on /dev/full.
full() {
  out=$("$@" 2>&1 >/dev/full)
  rc=$?
  [ "$rc" -eq 1 ] || fail "$* >/dev/full exited with $rc, not 1"
  [ "$out" = "oxa: write error: No space left on device" ] || fail "$* >/dev/full said: $out"
}
if [ -w /dev/full ]; then
  full "$oxa" --bare -e '(princ 1)'
  full "$oxa" --bare -e 1
  full "$oxa" --bare --help
  full "$oxa" --bare --cases "$work/good.cases"
fi

# exit and quit end the shell with their code, from any way of giving forms.
expect 3 "" "$oxa" --bare -e '(exit 3)'
expect 0 "" "$oxa" --bare -e '(exit)'
expect 0 "" "$oxa" --bare -e '(quit nil)'
printf '(princ "before")\n(quit 4)\n(car 1)\n' >"$work/quit.lsp"
expect 4 "before" "$oxa" --bare "$work/quit.lsp"
out=$(echo '(exit 6)' | "$oxa" --bare 2>&1)
rc=$?
[ "$rc" -eq 6 ] || fail "(exit 6) on standard input exited with $rc: $out"
expect 1 "bad argument type: fixnump: \"3\"" "$oxa" --bare -e '(exit "3")'

# -l/--load evaluates files first, in order, before -e, file arguments,
# --cases and the interactive loop; a load that fails ends the shell.
echo '(setq loaded (list 1))' >"$work/one.lsp"
echo '(setq loaded (cons 2 loaded))' >"$work/two.lsp"
expect 0 "(2 1)" "$oxa" --bare -l "$work/one.lsp" --load "$work/two.lsp" -e 'loaded'
echo '(princ loaded)' >"$work/show.lsp"
expect 0 "(1)" "$oxa" --bare -l "$work/one.lsp" "$work/show.lsp"
printf 'loaded  => (1)\n' >"$work/loaded.cases"
expect 0 "1 passed, 0 failed" "$oxa" --bare -l "$work/one.lsp" --cases "$work/loaded.cases"
out=$(echo 'loaded' | "$oxa" --bare -l "$work/one.lsp" 2>&1)
printf '%s\n' "$out" | grep -qF "(1)" || fail "-l before the interactive loop said: $out"
expect 1 "oxa: cannot open file: $work/missing: No such file or directory" "$oxa" --bare -l "$work/missing" -e '(princ "not run")'
expect 1 "error: bad argument type: listp 1" "$oxa" --bare -l "$work/error.lsp" -l "$work/one.lsp" -e 'loaded'
expect 2 "oxa: -l takes one argument" "$oxa" --bare -l
expect 2 "oxa: unknown option --bogus" "$oxa" --bare -l "$work/one.lsp" --bogus
exit "$status"
