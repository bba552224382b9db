#!/bin/sh
# dcltool: dialog files checked and shown from the command line, with the
# loader's messages and the exit statuses for bad files and bad commands.
# Usage: dcltool.sh DIRECTORY-OF-DCLTOOL
set -u
dcltool="$1/dcltool"
. "$(dirname "$0")/lib.sh"

mkdir -p "$work/lib"
cat >"$work/lib/parts.dcl" <<'DCL'
name_row : row { : edit_box { key = "name"; label = "Name:"; edit_width = 10; } }
DCL
cat >"$work/ask.dcl" <<'DCL'
@include "parts.dcl";
ask : dialog {
  label = "Ask";
  name_row;
  : toggle { key = "again"; label = "Again"; key = "again"; }
  ok_cancel;
}
DCL
expect 0 "ask" "$dcltool" -I "$work/lib" dialogs "$work/ask.dcl"
expect 0 'edit_box key="name" box=1.5,0.75,20,1.5 label_width=10 label="Name:"' "$dcltool" -I "$work/lib" show "$work/ask.dcl"
expect 0 'button (cancel_button) key="cancel"' "$dcltool" -I "$work/lib" show "$work/ask.dcl" ask
expect 0 "ask.dcl:5: warning: attribute 'key' given twice in one tile (first at line 5)" "$dcltool" -I "$work/lib" check "$work/ask.dcl"

# Without the search path the include is not found; nothing is shown.
expect 1 "dcltool: $work/ask.dcl:1: cannot find include file 'parts.dcl'" "$dcltool" show "$work/ask.dcl"
out=$("$dcltool" show "$work/ask.dcl" 2>/dev/null)
[ -z "$out" ] || fail "a file that failed showed: $out"
printf 'bad : dialog {\n  : button { label = "x" }\n}\n' >"$work/bad.dcl"
expect 1 "dcltool: $work/bad.dcl:2: expected ';' after the value of 'label', found '}'" "$dcltool" check "$work/bad.dcl"
expect 1 "dcltool: $work/none.dcl: cannot open: No such file or directory" "$dcltool" check "$work/none.dcl"
expect 1 "no dialog is called 'name_row'" "$dcltool" -I "$work/lib" show "$work/ask.dcl" name_row
expect 2 "usage: dcltool" "$dcltool"
expect 2 "usage: dcltool" "$dcltool" frobnicate "$work/ask.dcl"
exit "$status"
