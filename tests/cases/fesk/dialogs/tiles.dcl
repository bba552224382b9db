// The dialogs the scripted cases run.
main : dialog {
  label = "Main";
  : edit_box { key = "name"; label = "Name:"; edit_width = 12; }
  : list_box { key = "items"; list = "one\ntwo\nthree"; multiple_select = true; }
  : toggle { key = "flag"; label = "Flag"; }
  : radio_row { key = "side"; action = "(setq side $value)";
    : radio_button { key = "left"; label = "Left"; }
    : radio_button { key = "right"; label = "Right"; }
  }
  : popup_list { key = "kind"; list = "a\nb"; }
  : slider { key = "size"; min_value = 1; max_value = 9; }
  : button { key = "more"; label = "More..."; }
  : button { key = "quit"; label = "Quit"; action = "(done_dialog 7)"; }
  : image_button { key = "pic"; width = 4; height = 2; }
  ok_cancel;
}
inner : dialog {
  label = "Inner";
  : edit_box { key = "note"; }
  ok_only;
}
