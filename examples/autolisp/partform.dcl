// The dialog of partform.lsp: a part's name and size, OK or Cancel.
partform : dialog {
  label = "Order a part";
  : edit_box { key = "name"; label = "&Part name:"; edit_width = 16; edit_limit = 30; }
  : list_box { key = "sizes"; label = "Sizes"; height = 6; width = 24; }
  : text { key = "chosen"; width = 30; }
  ok_cancel_help_errtile;
}
