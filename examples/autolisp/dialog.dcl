// The dialogs of dialog.lsp.
layer_settings : dialog {
  label = "Layer settings";
  initial_focus = "name";
  : row {
    : column {
      : edit_box { key = "name"; label = "&Name:"; edit_width = 16; edit_limit = 31; allow_accept = true; }
      : popup_list { key = "linetype"; label = "&Linetype:"; edit_width = 14; }
      : row {
        : boxed_radio_column { key = "state"; label = "State";
          : radio_button { key = "on"; label = "O&n"; value = "1"; }
          : radio_button { key = "off"; label = "O&ff"; }
        }
        : boxed_column { label = "Options";
          : toggle { key = "frozen"; label = "F&rozen"; }
          : toggle { key = "locked"; label = "Loc&ked"; }
        }
      }
    }
    : column {
      : text { label = "Colour"; }
      : image_button { key = "swatch"; width = 12; height = 4; color = 1; }
      : slider { key = "colour"; min_value = 1; max_value = 255; value = "1"; }
      : text { key = "colour_text"; width = 12; }
    }
  }
  : list_box { key = "layers"; label = "&Existing layers"; height = 5; allow_accept = true; }
  : row {
    : button { key = "describe"; label = "&Description..."; }
    ok_cancel;
  }
  errtile;
}

description : dialog {
  label = "Layer description";
  : edit_box { key = "text"; label = "&Text:"; edit_width = 30; allow_accept = true; }
  ok_cancel;
}
