// The base library: the standard tiles every dialog file can use, written
// as dialog text.  A definition whose prototype is `tile` is one of the
// basic kinds the layout and the dialog model know, with the attributes
// and defaults a dialog writer expects of it; the rest (spacers, the
// error line, the buttons that end a dialog and their rows) are built
// from those.  Keys of the ending buttons are the ones programs look for:
// "accept", "cancel", "help", "info", and "error" for the error line.
#include "host/dcl/reader.h"

namespace dcl {

const char* base_library_text() {
  return R"DCL(
// A file's settings: a definition `dcl_settings : default_dcl_settings`
// gives the audit level its dialogs are checked at.
default_dcl_settings : tile { audit_level = 1; }

// Clusters.
dialog : tile { label = ""; value = ""; key = ""; initial_focus = ""; }
row : tile { label = ""; }
column : tile { label = ""; }
boxed_row : tile { label = ""; }
boxed_column : tile { label = ""; }
radio_row : tile { label = ""; value = ""; }
radio_column : tile { label = ""; value = ""; }
boxed_radio_row : tile { label = ""; value = ""; }
boxed_radio_column : tile { label = ""; value = ""; }
concatenation : tile { }
paragraph : tile { }

// Tiles the user acts on.
button : tile {
  label = ""; action = ""; mnemonic = "";
  fixed_height = true; is_enabled = true; is_tab_stop = true;
  is_default = false; is_cancel = false;
}
edit_box : tile {
  label = ""; value = ""; action = ""; mnemonic = "";
  edit_width = 0; edit_limit = 132; password_char = "";
  fixed_height = true; is_enabled = true; is_tab_stop = true; allow_accept = false;
}
list_box : tile {
  label = ""; value = ""; list = ""; tabs = ""; action = ""; mnemonic = "";
  multiple_select = false; is_enabled = true; is_tab_stop = true; allow_accept = false;
}
popup_list : tile {
  label = ""; value = ""; list = ""; tabs = ""; action = ""; mnemonic = "";
  edit_width = 0; fixed_height = true; is_enabled = true; is_tab_stop = true;
}
toggle : tile {
  label = ""; value = "0"; action = ""; mnemonic = "";
  fixed_height = true; is_enabled = true; is_tab_stop = true;
}
radio_button : tile {
  label = ""; value = "0"; action = ""; mnemonic = "";
  fixed_height = true; is_enabled = true; is_tab_stop = true;
}
slider : tile {
  value = ""; action = ""; mnemonic = "";
  min_value = 0; max_value = 10000; layout = horizontal;
  is_enabled = true; is_tab_stop = true;
}
image : tile { value = ""; color = 0; aspect_ratio = 0; is_enabled = true; is_tab_stop = false; }
image_button : tile {
  action = ""; mnemonic = ""; color = 0; aspect_ratio = 0;
  is_enabled = true; is_tab_stop = true; allow_accept = false;
}

// Text and room.
text : tile { label = ""; value = ""; is_bold = false; fixed_height = true; }
text_part : tile { label = ""; value = ""; fixed_width = true; fixed_height = true; horizontal_margin = none; vertical_margin = none; }
spacer : tile { width = 0; height = 0; }
spacer_0 : spacer { horizontal_margin = none; vertical_margin = none; }
spacer_1 : spacer { width = 1; height = 1; fixed_width = true; fixed_height = true;
                    horizontal_margin = none; vertical_margin = none; }
errtile : text { key = "error"; width = 35; is_error_tile = true; }

// The buttons that end a dialog, and the rows of them dialogs end with.
retirement_button : button { width = 8; fixed_width = true; alignment = centered; }
default_button : retirement_button { is_default = true; }
ok_button : retirement_button { label = "OK"; key = "accept"; mnemonic = "O"; is_default = true; }
cancel_button : retirement_button { label = "Cancel"; key = "cancel"; is_cancel = true; }
help_button : retirement_button { label = "Help..."; key = "help"; mnemonic = "H"; }
info_button : retirement_button { label = "Info..."; key = "info"; mnemonic = "I"; }

ok_only : column { fixed_width = true; alignment = centered; ok_button; }
ok_cancel : column {
  : row { fixed_width = true; alignment = centered; ok_button; : spacer { width = 2; } cancel_button; }
}
ok_cancel_help : column {
  : row {
    fixed_width = true; alignment = centered;
    ok_button; : spacer { width = 2; } cancel_button; : spacer { width = 2; } help_button;
  }
}
ok_cancel_help_info : column {
  : row {
    fixed_width = true; alignment = centered;
    ok_button; : spacer { width = 2; } cancel_button; : spacer { width = 2; } help_button;
    : spacer { width = 2; } info_button;
  }
}
ok_cancel_help_errtile : column { ok_cancel_help; errtile; }
)DCL";
}

}  // namespace dcl
