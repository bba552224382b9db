// The widgets of each kind of tile: made where the layout puts the tile,
// reporting what the user does to them, and brought up to date with the
// dialog's state.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "host/dclgtk/view.h"

namespace dclgtk {

namespace {

std::string attribute(const dcl::DialogTile& t, std::string_view name) {
  for (const dcl::Attribute& a : t.attributes)
    if (a.name == name) return a.value.text;
  return "";
}

// A label with its mnemonic as GTK marks it: DCL's "&x" becomes "_x"
// ("&&" an ampersand, "_" a doubled underscore); a mnemonic given apart
// from the label marks its first occurrence there.
std::string mnemonic_label(std::string_view label, std::string_view mnemonic) {
  std::string out;
  bool marked = false;
  for (std::size_t i = 0; i < label.size(); ++i) {
    char c = label[i];
    if (c == '&') {
      if (i + 1 < label.size() && label[i + 1] == '&') {
        out += '&';
        ++i;
      } else if (!marked) {
        out += '_';
        marked = true;
      }
    } else if (c == '_') {
      out += "__";
    } else {
      out += c;
    }
  }
  if (marked || mnemonic.size() != 1) return out;
  auto lower = [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); };
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (out[i] == '_') {
      ++i;
      continue;
    }
    if (lower(out[i]) == lower(mnemonic[0])) return out.insert(i, 1, '_');
  }
  return out;
}

// What the user chose in a list box: its rows' indexes, ascending.
std::string selected_rows(GtkTreeView* tree) {
  GList* rows = gtk_tree_selection_get_selected_rows(gtk_tree_view_get_selection(tree), nullptr);
  std::vector<int> chosen;
  for (GList* r = rows; r; r = r->next) chosen.push_back(gtk_tree_path_get_indices(static_cast<GtkTreePath*>(r->data))[0]);
  g_list_free_full(rows, reinterpret_cast<GDestroyNotify>(gtk_tree_path_free));
  std::sort(chosen.begin(), chosen.end());
  std::string out;
  for (int n : chosen) out += (out.empty() ? "" : " ") + std::to_string(n);
  return out;
}

// The signals, each with its tile.

void on_clicked(GtkButton*, gpointer data) {
  auto* s = static_cast<Source*>(data);
  s->view->push(action(UserAction::Kind::Press, s->tile, "", 1));
}

void on_toggled(GtkToggleButton* button, gpointer data) {
  auto* s = static_cast<Source*>(data);
  if (s->view->updating()) return;
  bool active = gtk_toggle_button_get_active(button);
  const std::string kind = s->view->dialog().tile(static_cast<std::size_t>(s->tile)).kind;
  if (kind == "radio_button" && !active) return;  // the chosen one reports
  TileView& v = s->view->view_of(s->tile);
  v.shown.value = active ? "1" : "0";
  s->view->push(action(UserAction::Kind::Value, s->tile, v.shown.value, 1));
}

gboolean on_entry_focus_out(GtkWidget*, GdkEvent*, gpointer data) {
  auto* s = static_cast<Source*>(data);
  if (!s->view->updating()) s->view->flush_edits();
  return FALSE;
}

void on_popup_changed(GtkComboBox* combo, gpointer data) {
  auto* s = static_cast<Source*>(data);
  if (s->view->updating()) return;
  int active = gtk_combo_box_get_active(combo);
  TileView& v = s->view->view_of(s->tile);
  std::string value = active < 0 ? "" : std::to_string(active);
  if (value == v.shown.value) return;
  v.shown.value = value;
  s->view->push(action(UserAction::Kind::Value, s->tile, value, 1));
}

void on_selection_changed(GtkTreeSelection* selection, gpointer data) {
  auto* s = static_cast<Source*>(data);
  if (s->view->updating()) return;
  TileView& v = s->view->view_of(s->tile);
  std::string value = selected_rows(gtk_tree_selection_get_tree_view(selection));
  if (value == v.shown.value) return;
  v.shown.value = value;
  s->view->push(action(UserAction::Kind::Value, s->tile, value, 1));
}

// A double click commits the choice just made (reason 4), except where
// several rows can be chosen (the host then presses the default button
// where the tile allows it).
void on_row_activated(GtkTreeView*, GtkTreePath*, GtkTreeViewColumn*, gpointer data) {
  auto* s = static_cast<Source*>(data);
  if (s->view->updating() || s->view->dialog().tile(static_cast<std::size_t>(s->tile)).multiple_select) return;
  s->view->push(action(UserAction::Kind::Value, s->tile, s->view->view_of(s->tile).shown.value, 4));
}

// A slider reports its knob moving while the mouse holds it (reason 3) and
// where it comes to rest when let go, or moved by the keys (reason 1).
void on_slider_changed(GtkRange* range, gpointer data) {
  auto* s = static_cast<Source*>(data);
  if (s->view->updating()) return;
  TileView& v = s->view->view_of(s->tile);
  std::string value = std::to_string(static_cast<long>(std::lround(gtk_range_get_value(range))));
  if (value == v.shown.value) return;
  v.shown.value = value;
  s->view->push(action(UserAction::Kind::Value, s->tile, value, v.dragging ? 3 : 1));
}

gboolean on_slider_pressed(GtkWidget*, GdkEventButton*, gpointer data) {
  auto* s = static_cast<Source*>(data);
  s->view->view_of(s->tile).dragging = true;
  return FALSE;
}

gboolean on_slider_released(GtkWidget*, GdkEventButton*, gpointer data) {
  auto* s = static_cast<Source*>(data);
  TileView& v = s->view->view_of(s->tile);
  if (v.dragging) {
    v.dragging = false;
    s->view->push(action(UserAction::Kind::Value, s->tile, v.shown.value, 1));
  }
  return FALSE;
}

gboolean on_image_draw(GtkWidget* widget, cairo_t* cr, gpointer data) {
  auto* s = static_cast<Source*>(data);
  const dcl::DialogTile& t = s->view->dialog().tile(static_cast<std::size_t>(s->tile));
  int w = gtk_widget_get_allocated_width(widget), h = gtk_widget_get_allocated_height(widget);
  paint_image(cr, t, widget, w, h);
  if (!gtk_widget_is_sensitive(widget)) {
    // Disabled: faded into the dialog's background.
    GdkRGBA bg = image_colour(-15, widget);
    cairo_set_source_rgba(cr, bg.red, bg.green, bg.blue, 0.6);
    cairo_paint(cr);
  }
  if (t.kind == "image_button") {
    // A button's edge, so that it reads as one.
    GdkRGBA line = image_colour(-18, widget);
    gdk_cairo_set_source_rgba(cr, &line);
    cairo_set_line_width(cr, 1);
    cairo_rectangle(cr, 0.5, 0.5, w - 1, h - 1);
    cairo_stroke(cr);
  }
  if (gtk_widget_has_focus(widget)) {
    GtkStyleContext* style = gtk_widget_get_style_context(widget);
    gtk_render_focus(style, cr, 1, 1, gtk_widget_get_allocated_width(widget) - 2,
                     gtk_widget_get_allocated_height(widget) - 2);
  }
  return TRUE;
}

// Whether the press just taken is the second of a double click: GDK puts
// the double click's own event right after it.
bool double_click_follows() {
  GdkEvent* next = gdk_event_peek();
  if (!next) return false;
  bool twice = next->type == GDK_2BUTTON_PRESS;
  gdk_event_free(next);
  return twice;
}

// An image button's click, where it fell in the pixels the program draws
// in; a double click follows the first click's report with reason 4.
gboolean on_image_pressed(GtkWidget* widget, GdkEventButton* event, gpointer data) {
  auto* s = static_cast<Source*>(data);
  if (event->button != 1) return FALSE;
  if (event->type != GDK_BUTTON_PRESS && event->type != GDK_2BUTTON_PRESS) return TRUE;
  if (event->type == GDK_BUTTON_PRESS && double_click_follows()) return TRUE;  // the double click reports it
  gtk_widget_grab_focus(widget);
  const dcl::DialogTile& t = s->view->dialog().tile(static_cast<std::size_t>(s->tile));
  double w = std::max(1, gtk_widget_get_allocated_width(widget)), h = std::max(1, gtk_widget_get_allocated_height(widget));
  auto x = static_cast<int>(event->x * t.box.width * dcl::kColumnPixels / w);
  auto y = static_cast<int>(event->y * t.box.height * dcl::kRowPixels / h);
  s->view->push(action(UserAction::Kind::Press, s->tile, "", event->type == GDK_2BUTTON_PRESS ? 4 : 1, x, y));
  return TRUE;
}

GtkWidget* text_label(const std::string& text) {
  GtkWidget* label = gtk_label_new(text.c_str());
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  gtk_label_set_yalign(GTK_LABEL(label), 0.5);
  return label;
}

}  // namespace

Source* View::source(int tile) {
  sources_.push_back({this, tile});
  return &sources_.back();
}

void View::place(GtkWidget* widget, double x, double y, double width, double height) {
  auto px = static_cast<int>(std::lround(x * cell_.width)), py = static_cast<int>(std::lround(y * cell_.height));
  auto right = static_cast<int>(std::lround((x + width) * cell_.width));
  auto bottom = static_cast<int>(std::lround((y + height) * cell_.height));
  gtk_widget_set_size_request(widget, std::max(1, right - px), std::max(1, bottom - py));
  gtk_fixed_put(GTK_FIXED(fixed_), widget, px, py);
}

// The hidden button a group of radio buttons starts from: GTK keeps one
// button of a group active, and a cluster may have none chosen.  The group
// is the radio cluster's, or a radio button's own when it stands alone.
GtkWidget* View::radio_group_of(int tile) {
  int parent = dialog_.tile(static_cast<std::size_t>(tile)).parent;
  int owner = parent >= 0 && dcl::is_radio_cluster(dialog_.tile(static_cast<std::size_t>(parent)).kind) ? parent : tile;
  TileView& v = views_[static_cast<std::size_t>(owner)];
  if (!v.none) {
    v.none = gtk_radio_button_new(nullptr);
    gtk_widget_set_no_show_all(v.none, TRUE);
    gtk_fixed_put(GTK_FIXED(fixed_), v.none, 0, 0);
  }
  return v.none;
}

void View::build(int tile) {
  const dcl::DialogTile& t = dialog_.tile(static_cast<std::size_t>(tile));
  TileView& v = views_[static_cast<std::size_t>(tile)];
  GtkWidget* main = nullptr;
  build_tile(tile, main);
  if (main) {
    v.main = main;
    tiles_[main] = tile;
  }
  // What the dialog says the widgets show is set by update().
  v.shown.value = "\x01";
  v.shown.label = t.label;
  v.shown.list.clear();
}

void View::build_tile(int tile, GtkWidget*& main) {
  const dcl::DialogTile& t = dialog_.tile(static_cast<std::size_t>(tile));
  TileView& v = views_[static_cast<std::size_t>(tile)];
  const dcl::Box& b = t.box;
  const std::string& kind = t.kind;
  if (kind == "button") {
    main = gtk_button_new_with_mnemonic(mnemonic_label(t.label, t.mnemonic).c_str());
    g_signal_connect(main, "clicked", G_CALLBACK(on_clicked), source(tile));
    place(main, b.x, b.y, b.width, b.height);
  } else if (kind == "toggle" || kind == "radio_button") {
    std::string label = mnemonic_label(t.label, t.mnemonic);
    main = kind == "toggle" ? gtk_check_button_new_with_mnemonic(label.c_str())
                            : gtk_radio_button_new_with_mnemonic_from_widget(GTK_RADIO_BUTTON(radio_group_of(tile)),
                                                                             label.c_str());
    g_signal_connect(main, "toggled", G_CALLBACK(on_toggled), source(tile));
    place(main, b.x, b.y, b.width, b.height);
  } else if (kind == "text" || kind == "text_part") {
    main = text_label(t.value);
    std::string align = attribute(t, "alignment");
    gtk_label_set_xalign(GTK_LABEL(main), align == "centered" ? 0.5F : align == "right" ? 1.0F : 0.0F);
    // Bold where the tile asks; the error line in red, as it warns.
    PangoAttrList* look = pango_attr_list_new();
    if (attribute(t, "is_bold") == "true") pango_attr_list_insert(look, pango_attr_weight_new(PANGO_WEIGHT_BOLD));
    if (attribute(t, "is_error_tile") == "true") pango_attr_list_insert(look, pango_attr_foreground_new(0xC000, 0, 0));
    gtk_label_set_attributes(GTK_LABEL(main), look);
    pango_attr_list_unref(look);
    place(main, b.x, b.y, b.width, b.height);
  } else if (kind == "edit_box" || kind == "popup_list") {
    if (t.label_width > 0) {
      v.label = gtk_label_new_with_mnemonic(mnemonic_label(t.label, t.mnemonic).c_str());
      gtk_label_set_xalign(GTK_LABEL(v.label), 0);
      place(v.label, b.x, b.y, t.label_width, b.height);
    }
    if (kind == "edit_box") {
      main = gtk_entry_new();
      if (t.edit_limit > 0) gtk_entry_set_max_length(GTK_ENTRY(main), std::min(t.edit_limit, 65535));
      if (!attribute(t, "password_char").empty()) gtk_entry_set_visibility(GTK_ENTRY(main), FALSE);
      gtk_entry_set_width_chars(GTK_ENTRY(main), 1);
      g_signal_connect(main, "focus-out-event", G_CALLBACK(on_entry_focus_out), source(tile));
    } else {
      main = gtk_combo_box_text_new();
      g_signal_connect(main, "changed", G_CALLBACK(on_popup_changed), source(tile));
    }
    if (v.label) gtk_label_set_mnemonic_widget(GTK_LABEL(v.label), main);
    place(main, b.x + t.label_width, b.y, b.width - t.label_width, b.height);
  } else if (kind == "list_box") {
    double top = 0;
    if (!t.label.empty()) {
      v.label = gtk_label_new_with_mnemonic(mnemonic_label(t.label, t.mnemonic).c_str());
      gtk_label_set_xalign(GTK_LABEL(v.label), 0);
      place(v.label, b.x, b.y, b.width, 1);
      top = 1;
    }
    GtkListStore* store = gtk_list_store_new(1, G_TYPE_STRING);
    main = gtk_tree_view_new_with_model(GTK_TREE_MODEL(store));
    g_object_unref(store);
    gtk_tree_view_set_headers_visible(GTK_TREE_VIEW(main), FALSE);
    gtk_tree_view_insert_column_with_attributes(GTK_TREE_VIEW(main), -1, "", gtk_cell_renderer_text_new(), "text", 0,
                                                nullptr);
    GtkTreeSelection* selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(main));
    gtk_tree_selection_set_mode(selection, t.multiple_select ? GTK_SELECTION_MULTIPLE : GTK_SELECTION_SINGLE);
    g_signal_connect(selection, "changed", G_CALLBACK(on_selection_changed), source(tile));
    g_signal_connect(main, "row-activated", G_CALLBACK(on_row_activated), source(tile));
    if (v.label) gtk_label_set_mnemonic_widget(GTK_LABEL(v.label), main);
    v.outer = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(v.outer), GTK_SHADOW_IN);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(v.outer), GTK_POLICY_AUTOMATIC, GTK_POLICY_AUTOMATIC);
    gtk_container_add(GTK_CONTAINER(v.outer), main);
    place(v.outer, b.x, b.y + top, b.width, b.height - top);
  } else if (kind == "slider") {
    bool vertical = attribute(t, "layout") == "vertical";
    main = gtk_scale_new_with_range(vertical ? GTK_ORIENTATION_VERTICAL : GTK_ORIENTATION_HORIZONTAL, t.min_value,
                                    t.max_value == t.min_value ? t.min_value + 1 : t.max_value, 1);
    gtk_scale_set_draw_value(GTK_SCALE(main), FALSE);
    gtk_range_set_increments(GTK_RANGE(main), t.small_increment, t.big_increment);
    gtk_range_set_round_digits(GTK_RANGE(main), 0);
    gtk_range_set_inverted(GTK_RANGE(main), vertical);  // smallest at the bottom
    g_signal_connect(main, "value-changed", G_CALLBACK(on_slider_changed), source(tile));
    g_signal_connect(main, "button-press-event", G_CALLBACK(on_slider_pressed), source(tile));
    g_signal_connect(main, "button-release-event", G_CALLBACK(on_slider_released), source(tile));
    place(main, b.x, b.y, b.width, b.height);
  } else if (kind == "image" || kind == "image_button") {
    main = gtk_drawing_area_new();
    g_signal_connect(main, "draw", G_CALLBACK(on_image_draw), source(tile));
    if (kind == "image_button") {
      gtk_widget_set_can_focus(main, TRUE);
      gtk_widget_add_events(main, GDK_BUTTON_PRESS_MASK);
      g_signal_connect(main, "button-press-event", G_CALLBACK(on_image_pressed), source(tile));
    }
    place(main, b.x, b.y, b.width, b.height);
  } else if (dcl::is_boxed(kind)) {
    main = gtk_frame_new(t.label.empty() ? nullptr : t.label.c_str());
    gtk_frame_set_label_align(GTK_FRAME(main), 0.02F, 0.5F);
    place(main, b.x, b.y, b.width, b.height);
  }
  // Other clusters and spacers show nothing of their own.
}

void View::sync(int tile) {
  const dcl::DialogTile& t = dialog_.tile(static_cast<std::size_t>(tile));
  TileView& v = views_[static_cast<std::size_t>(tile)];
  if (!v.main) return;
  if (t.enabled != v.shown.enabled) {
    v.shown.enabled = t.enabled;
    for (GtkWidget* w : {v.main, v.label, v.outer})
      if (w) gtk_widget_set_sensitive(w, t.enabled);
  }
  if (t.label != v.shown.label) {
    v.shown.label = t.label;
    std::string label = mnemonic_label(t.label, t.mnemonic);
    if (t.kind == "button" || t.kind == "toggle" || t.kind == "radio_button") gtk_button_set_label(GTK_BUTTON(v.main), label.c_str());
    else if (GTK_IS_FRAME(v.main)) gtk_frame_set_label(GTK_FRAME(v.main), t.label.empty() ? nullptr : t.label.c_str());
    else if (v.label) gtk_label_set_text_with_mnemonic(GTK_LABEL(v.label), label.c_str());
  }
  if (t.list != v.shown.list) sync_list(tile);
  if (t.value != v.shown.value) sync_value(tile);
  if (t.image != v.shown.image || t.highlighted != v.shown.highlighted) {
    v.shown.image = t.image;
    v.shown.highlighted = t.highlighted;
    gtk_widget_queue_draw(v.main);
  }
}

void View::sync_list(int tile) {
  const dcl::DialogTile& t = dialog_.tile(static_cast<std::size_t>(tile));
  TileView& v = views_[static_cast<std::size_t>(tile)];
  v.shown.list = t.list;
  v.shown.value = "\x01";  // the selection is shown again over the new rows
  if (t.kind == "list_box") {
    GtkListStore* store = GTK_LIST_STORE(gtk_tree_view_get_model(GTK_TREE_VIEW(v.main)));
    gtk_list_store_clear(store);
    for (const std::string& item : t.list) gtk_list_store_insert_with_values(store, nullptr, -1, 0, item.c_str(), -1);
  } else if (t.kind == "popup_list") {
    gtk_combo_box_text_remove_all(GTK_COMBO_BOX_TEXT(v.main));
    for (const std::string& item : t.list) gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(v.main), item.c_str());
  }
}

void View::sync_value(int tile) {
  const dcl::DialogTile& t = dialog_.tile(static_cast<std::size_t>(tile));
  TileView& v = views_[static_cast<std::size_t>(tile)];
  v.shown.value = t.value;
  const std::string& kind = t.kind;
  if (kind == "toggle") {
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(v.main), t.value == "1");
  } else if (kind == "radio_button") {
    if (t.value == "1") {
      gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(v.main), TRUE);
    } else if (gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(v.main))) {
      gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(radio_group_of(tile)), TRUE);
    }
  } else if (kind == "text" || kind == "text_part") {
    gtk_label_set_text(GTK_LABEL(v.main), t.value.c_str());
  } else if (kind == "edit_box") {
    if (t.value != gtk_entry_get_text(GTK_ENTRY(v.main))) {
      gtk_entry_set_text(GTK_ENTRY(v.main), t.value.c_str());
      gtk_editable_set_position(GTK_EDITABLE(v.main), -1);  // typing goes on after the new text
    }
  } else if (kind == "popup_list") {
    gtk_combo_box_set_active(GTK_COMBO_BOX(v.main), t.value.empty() ? -1 : std::atoi(t.value.c_str()));
  } else if (kind == "list_box") {
    GtkTreeSelection* selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(v.main));
    gtk_tree_selection_unselect_all(selection);
    const char* p = t.value.c_str();
    while (*p) {
      char* end = nullptr;
      long n = std::strtol(p, &end, 10);
      if (end == p) break;
      GtkTreePath* path = gtk_tree_path_new_from_indices(static_cast<int>(n), -1);
      gtk_tree_selection_select_path(selection, path);
      if (p == t.value.c_str()) gtk_tree_view_scroll_to_cell(GTK_TREE_VIEW(v.main), path, nullptr, FALSE, 0, 0);
      gtk_tree_path_free(path);
      p = end;
    }
  } else if (kind == "slider") {
    gtk_range_set_value(GTK_RANGE(v.main), std::atof(t.value.c_str()));
  }
}

// The focus the program gives a tile (mode 2, or 3 selecting an edit
// box's text), and the focus the dialog starts with.
void View::sync_focus() {
  int focus = dialog_.focus();
  bool select = false;
  for (std::size_t i = 1; i < dialog_.size(); ++i) {
    TileView& v = views_[i];
    if (dialog_.tile(i).selected != v.shown.selected) {
      v.shown.selected = dialog_.tile(i).selected;
      select = select || (v.shown.selected && static_cast<int>(i) == focus);
    }
  }
  if (focus == focus_ && !select) return;
  focus_ = focus;
  if (focus < 0 || !views_[static_cast<std::size_t>(focus)].main) return;
  GtkWidget* w = views_[static_cast<std::size_t>(focus)].main;
  gtk_widget_grab_focus(w);
  if (GTK_IS_ENTRY(w)) {
    if (select) gtk_editable_select_region(GTK_EDITABLE(w), 0, -1);
    else gtk_editable_set_position(GTK_EDITABLE(w), -1);
  }
}

}  // namespace dclgtk
