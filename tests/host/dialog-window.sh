#!/bin/sh
# fesk's dialogs as windows, on a virtual X server: the keyboard and the
# mouse, through the server (xdotool), drive a program's dialog; the
# user's changes run the tiles' actions with their reasons, the program's
# changes show in the widgets, a dialog opened from an action shows over
# the first, and the program gets what was typed.  Pictures of the screen
# are left beside fesk: dialog-window.png, dialog-window-nested.png and
# dialog-window-image.png.  Skipped (status 77) without Xvfb or xdotool.
# Usage: dialog-window.sh DIRECTORY-OF-FESK
set -u
# On a server of its own: this script again, under tests/dclgtk/on-xvfb.sh.
if [ -z "${DIALOG_WINDOW_SERVER:-}" ]; then
  DIALOG_WINDOW_SERVER=1 exec "$(dirname "$0")/../dclgtk/on-xvfb.sh" "$0" "$@"
fi
fesk="$1/fesk"
. "$(dirname "$0")/lib.sh"

for tool in xdotool import convert; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed (tools/packages lists it)"
    exit 77
  fi
done

# wait_for TITLE: a window of that title is on the screen (10 s at most).
wait_for() {
  timeout 10 xdotool search --sync --name "^$1\$" >/dev/null || fail "no window \"$1\" appeared"
  sleep 0.3
}
# keys KEY...: pressed one after the other, each given time to act.
keys() {
  for k in "$@"; do
    xdotool key "$k"
    sleep 0.3
  done
}
# seen LINE: the program has written that line into its log, that is, the
# action has run and the next key comes after it (10 s at most).
seen() {
  i=0
  until tr -d '\r' <log 2>/dev/null | grep -qxF "$1"; do  # write-line ends lines with CR LF
    if [ $i -ge 100 ]; then
      fail "the program never logged \"$1\": $(cat log 2>/dev/null)"
      return
    fi
    sleep 0.1
    i=$((i + 1))
  done
}
# finish: fesk's output, once it has ended (20 s at most), in $out.
finish() {
  i=0
  while kill -0 "$run" 2>/dev/null && [ $i -lt 200 ]; do
    sleep 0.1
    i=$((i + 1))
  done
  kill "$run" 2>/dev/null && fail "fesk was still running"
  wait "$run"
  echo "exit $?" >>"$work/out"
  out=$(cat "$work/out")
}

cd "$work" || exit 1
cat >layer.dcl <<'DCL'
layer : dialog {
  label = "New layer";
  initial_focus = "name";
  : edit_box { key = "name"; label = "&Name:"; edit_width = 16; allow_accept = true; }
  : row {
    : toggle { key = "frozen"; label = "&Frozen"; }
    : button { key = "preset"; label = "&Preset"; }
    : button { key = "more"; label = "&More..."; }
  }
  : list_box { key = "colour"; label = "&Colour"; height = 5; }
  ok_cancel;
}
more : dialog {
  label = "Description";
  : edit_box { key = "text"; label = "&Text:"; edit_width = 20; allow_accept = true; }
  ok_cancel;
}
DCL
cat >layer.lsp <<'LSP'
(setq id (load_dialog "layer.dcl") log "" name "none" text "none")
(defun note (s / f)
  (setq log (strcat log s "; ") f (open "log" "a"))
  (write-line s f)
  (close f))
(defun more ()
  (new_dialog "more" id)
  (action_tile "accept" "(setq text (get_tile \"text\")) (done_dialog 1)")
  (note (strcat "more " (itoa (start_dialog)))))
(new_dialog "layer" id)
(start_list "colour")
(foreach c '("red" "green" "blue") (add_list c))
(end_list)
(action_tile "frozen" "(note (strcat \"frozen \" $value \" \" (itoa $reason)))")
(action_tile "colour" "(note (strcat \"colour \" $value \" \" (itoa $reason)))")
(action_tile "preset" "(set_tile \"name\" \"walls\") (mode_tile \"name\" 2) (note \"preset\")")
(action_tile "more" "(more)")
(action_tile "name" "(note (strcat \"name \" $value \" \" (itoa $reason)))")
(action_tile "accept" "(setq name (get_tile \"name\")) (done_dialog 1)")
(note (strcat "layer " (itoa (start_dialog))))
(princ (strcat log "name " name " text " text "\n"))
LSP

# The toggle and the button by their mnemonics; the button's action puts
# a name in the edit box, whose cursor is then after it; leaving the box
# for the list reports the typed text (reason 2); a second dialog over
# the first takes its own typing; Enter in the name presses OK.
rm -f log
"$fesk" -l layer.lsp -e 1 >out 2>&1 &
run=$!
wait_for "New layer"
import -window root "$1/dialog-window.png"
keys alt+f
seen "frozen 1 1"
keys alt+p
seen "preset"
xdotool type -- "-2"
keys alt+c
seen "colour 0 1"
keys Down
seen "colour 1 1"
keys alt+m
wait_for "Description"
import -window root "$1/dialog-window-nested.png"
xdotool type "outer walls"
keys Return
seen "more 1"
keys alt+n Return
finish
want="frozen 1 1; preset; name walls-2 2; colour 0 1; colour 1 1; more 1; name walls-2 1; layer 1; name walls-2 text outer walls"
printf '%s\n' "$out" | grep -qxF "$want" || fail "the layer dialog: $out"
printf '%s\n' "$out" | grep -qxF "exit 0" || fail "the layer dialog: $out"

# Esc is the cancel button: status 0, nothing typed kept.
rm -f log
"$fesk" -l layer.lsp -e 1 >out 2>&1 &
run=$!
wait_for "New layer"
xdotool type "gone"
keys Escape
finish
printf '%s\n' "$out" | grep -qF "name gone 2; layer 0;" || fail "Esc: $out"

cat >pick.dcl <<'DCL'
pick : dialog {
  label = "Pick a corner";
  : row {
    : image_button { key = "plan"; width = 20; height = 6; color = 1; }
    : boxed_radio_column { key = "units"; label = "Units";
      : radio_button { key = "mm"; label = "&Millimetres"; value = "1"; }
      : radio_button { key = "in"; label = "&Inches"; }
    }
  }
  : popup_list { key = "scale"; label = "&Scale:"; edit_width = 8; }
  ok_cancel;
}
DCL
cat >pick.lsp <<'LSP'
(setq id (load_dialog "pick.dcl") log "")
(defun note (s / f)
  (setq log (strcat log s "; ") f (open "log" "a"))
  (write-line s f)
  (close f))
(new_dialog "pick" id)
(start_list "scale")
(foreach s '("1:1" "1:50" "1:100") (add_list s))
(end_list)
(set_tile "scale" "0")
(start_image "plan")
(fill_image 0 0 (dimx_tile "plan") (dimy_tile "plan") 1)
(end_image)
(defun near-centre ()
  (and (<= (abs (- $x (/ (dimx_tile "plan") 2))) 3) (<= (abs (- $y (/ (dimy_tile "plan") 2))) 3)))
(action_tile "plan" "(note (strcat \"plan \" (if (near-centre) \"centre\" \"off\") \" \" (itoa $reason)))")
(action_tile "units" "(note (strcat \"units \" $value))")
(action_tile "scale" "(note (strcat \"scale \" $value \" \" (itoa $reason)))")
(note (strcat "pick " (itoa (start_dialog))))
(princ (strcat log "\n"))
LSP
# The image is where its colour is on the screen: a click at its middle,
# then a double click there.
rm -f log
"$fesk" -l pick.lsp -e 1 >out 2>&1 &
run=$!
wait_for "Pick a corner"
import -window root "$1/dialog-window-image.png"
box=$(convert "$1/dialog-window-image.png" -fill black -fuzz 2% +opaque "#FF0000" -format '%@' info:)
w=${box%%x*} rest=${box#*x}
h=${rest%%+*} rest=${rest#*+}
x=${rest%%+*} y=${rest#*+}
if [ "$w" -lt 100 ] || [ "$h" -lt 50 ]; then
  fail "the image's red fill is not on the screen (bounding box $box)"
else
  xdotool mousemove $((x + w / 2)) $((y + h / 2)) click 1
  seen "plan centre 1"
  sleep 0.5  # no double click with the first
  xdotool click --repeat 2 --delay 60 1
  seen "plan centre 4"
fi
keys alt+i
seen "units in"
keys alt+s Down
seen "scale 1 1"
keys Return
finish
printf '%s\n' "$out" | grep -qF "plan centre 1; plan centre 1; plan centre 4; units in; scale 1 1; pick 1;" ||
  fail "the pick dialog: $out"

# A display named but not there: dialogs say so as without one.
unset DISPLAY
expect 1 "fesk: no display to show dialog layer on; give its actions with --dialog-script FILE" \
  env DISPLAY=:none "$fesk" -l layer.lsp -e 1
exit $status
