# Shared by the shell tests (sourced): a scratch directory removed at the
# end, a failure count in $status, and expect.

status=0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "FAIL: $*"
  status=1
}

# expect RC PATTERN COMMAND...: the exit status, and a line of stdout+stderr
# (an empty pattern matches anything).
expect() {
  want_rc=$1 pattern=$2
  shift 2
  out=$("$@" 2>&1)
  rc=$?
  [ "$rc" -eq "$want_rc" ] || fail "$* exited with $rc, not $want_rc: $out"
  printf '%s\n' "$out" | grep -qF -- "$pattern" || fail "$*: no \"$pattern\" in: $out"
}
