#!/bin/sh
# fesk's dialogs run headlessly: the AutoLISP cases of
# tests/cases/fesk/dialogs/, a dialog's tiles and dialogs run by a script
# of user actions (plain and under GC stress), a script that runs out or is wrong, no script and no
# display, a malformed dialog file, and the pictures --dialog-png writes.
# Usage: dialogs.sh DIRECTORY-OF-FESK
set -u
fesk="$(cd "$1" && pwd)/fesk"
. "$(dirname "$0")/lib.sh"
cases=$(cd "$(dirname "$0")/../cases/fesk/dialogs" && pwd)
# load_dialog finds the cases' dialog files on the support path.
FESK_SUPPORT_PATH=$cases
export FESK_SUPPORT_PATH

for stress in "" 1; do
  out=$(OXA_GC_STRESS=$stress "$fesk" --dialog-script "$cases/run.dlgscr" --cases "$cases/run.cases" 2>&1) ||
    fail "run.cases (GC stress '$stress'): $out"
  out=$(OXA_GC_STRESS=$stress "$fesk" --cases "$cases/tiles.cases" 2>&1) || fail "tiles.cases (GC stress '$stress'): $out"
done

# A small program: the dialog's status and the name the user typed.
cat >"$work/ask.lsp" <<'LSP'
(defun ask (/ id status)
  (setq id (load_dialog "tiles"))
  (new_dialog "main" id)
  (action_tile "name" "(setq typed $value)")
  (setq status (start_dialog))
  (unload_dialog id)
  (list status typed))
LSP
printf 'set name Bo\naccept\n' >"$work/ok.dlgscr"
expect 0 '(1 "Bo")' "$fesk" -l "$work/ask.lsp" --dialog-script "$work/ok.dlgscr" -e '(ask)'

# The script runs out, or holds a wrong line or an action the dialog
# refuses: the dialog is terminated (status -1), the message names the
# file, the program goes on and the exit status is 1.
printf 'set name Bo\n' >"$work/short.dlgscr"
expect 1 "fesk: $work/short.dlgscr: no more dialog actions for dialog main" \
  "$fesk" -l "$work/ask.lsp" --dialog-script "$work/short.dlgscr" -e '(ask)'
expect 1 '(-1 "Bo")' "$fesk" -l "$work/ask.lsp" --dialog-script "$work/short.dlgscr" -e '(ask)'
printf 'set name Bo\n\npush accept\n' >"$work/wrong.dlgscr"
expect 1 "fesk: $work/wrong.dlgscr:3: unknown dialog action 'push' (set, drag, double, press, accept or cancel)" \
  "$fesk" -l "$work/ask.lsp" --dialog-script "$work/wrong.dlgscr" -e '(ask)'
printf '# the list has three items\nset items 5\naccept\n' >"$work/refused.dlgscr"
expect 1 "fesk: $work/refused.dlgscr:2: tile 'items' takes no value '5'" \
  "$fesk" -l "$work/ask.lsp" --dialog-script "$work/refused.dlgscr" -e '(ask)'
expect 1 "fesk: $work/none.dlgscr: cannot read the dialog script" \
  "$fesk" -l "$work/ask.lsp" --dialog-script "$work/none.dlgscr" -e '(ask)'
out=$("$fesk" -l "$work/ask.lsp" --dialog-script "$work/none.dlgscr" -e '(ask)' 2>&1)
case $out in *"no display"*) fail "an unreadable script is taken for none: $out" ;; esac
# No script and no display: the same kind of error at once, never a wait.
expect 1 "fesk: no display to show dialog main on; give its actions with --dialog-script FILE" \
  env -u DISPLAY -u WAYLAND_DISPLAY "$fesk" -l "$work/ask.lsp" -e '(ask)'

# A malformed dialog file: the reader's error with file and line, no dialog.
printf 'fine : dialog { ok_only; }\nbroken : dialog {\n  : button { label = "x" }\n}\n' >"$work/broken.dcl"
expect 0 "$work/broken.dcl:3: " "$fesk" -e "(load_dialog \"$work/broken.dcl\")"
expect 0 "-1" "$fesk" -e "(load_dialog \"$work/broken\")"

# An included file is looked for beside its includer, then where fesk
# looks for files.
mkdir -p "$work/shared" "$work/forms"
printf 'shared_row : row { : button { key = "go"; label = "Go"; } }\n' >"$work/shared/common.dcl"
printf '@include "common.dcl"\nuses : dialog { shared_row; ok_only; }\n' >"$work/forms/uses.dcl"
expect 0 '"Go"' env FESK_SUPPORT_PATH="$work/shared" "$fesk" \
  -e "(progn (new_dialog \"uses\" (load_dialog \"$work/forms/uses\")) (get_attr \"go\" \"label\"))"
expect 0 "-1" env FESK_SUPPORT_PATH= "$fesk" -e "(load_dialog \"$work/forms/uses\")"

# Pictures: one as the dialog is shown and one as it ends, numbered on
# from run to run of the same dialog; the user's values are in the second.
expect 0 '(1 "Bo")' "$fesk" -l "$work/ask.lsp" --dialog-script "$work/ok.dlgscr" --dialog-png "$work/pictures" \
  -e '(ask)'
for n in 1 2; do
  head -c 8 "$work/pictures/main-$n.png" | od -c | grep -q 'P   N   G' || fail "main-$n.png is no PNG"
done
cmp -s "$work/pictures/main-1.png" "$work/pictures/main-2.png" && fail "the user's change is not in main-2.png"
printf 'accept\naccept\n' >"$work/twice.dlgscr"
expect 0 "" "$fesk" -l "$work/ask.lsp" --dialog-script "$work/twice.dlgscr" --dialog-png "$work/twice" \
  -e '(ask)' -e '(ask)'
[ -f "$work/twice/main-4.png" ] || fail "the second run's pictures are not main-3.png and main-4.png"
mkdir -p "$work/ro" && chmod a-w "$work/ro"
if [ ! -w "$work/ro" ]; then
  expect 1 "fesk: $work/ro/main-1.png: cannot write: " \
    "$fesk" -l "$work/ask.lsp" --dialog-script "$work/ok.dlgscr" --dialog-png "$work/ro" -e '(ask)'
fi

# The options, in the form of the others.
expect 2 "fesk: option requires an argument -- '--dialog-script'" "$fesk" --dialog-script
expect 2 "fesk: option requires an argument -- '--dialog-png'" "$fesk" --dialog-png
expect 0 "--dialog-script FILE" "$fesk" --help
expect 0 "--dialog-png DIR" "$fesk" --help
exit "$status"
