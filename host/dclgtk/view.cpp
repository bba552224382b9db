// A dialog's window: made, shown, waited on for the user's actions, and
// the keys that act on the dialog as a whole (Enter and Esc).
#include <gdk/gdkkeysyms.h>

#include <cmath>
#include <cstdlib>

#include "host/dclgtk/view.h"

namespace dclgtk {

namespace {

// Tighter padding than the theme's, so that a button or an edit field is
// about one and a half lines high, as the layout reckons.
constexpr const char* kCompactStyle =
    "button { padding: 2px 6px; min-height: 0; }"
    "entry { min-height: 0; padding-top: 2px; padding-bottom: 2px; }"
    "combobox button { padding-top: 1px; padding-bottom: 1px; }";

void install_style() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  GtkCssProvider* css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(css, kCompactStyle, -1, nullptr);
  gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(css),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);
}

gboolean on_key_press(GtkWidget*, GdkEventKey* event, gpointer data) {
  return static_cast<View*>(data)->key_pressed(event);
}

// The window's close button counts as Esc; the window stays until the
// program ends the dialog.
gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  static_cast<View*>(data)->push(action(UserAction::Kind::Cancel));
  return TRUE;
}

void drain_events() {
  while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
}

}  // namespace

bool available() {
  static const bool ok = [] {
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((!x || !*x) && (!wayland || !*wayland)) return false;
    return gtk_init_check(nullptr, nullptr) != FALSE;
  }();
  return ok;
}

View::View(const dcl::Dialog& dialog, View* parent, int x, int y) : dialog_(dialog), parent_(parent) {
  install_style();
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  // A title bar of the window's own, so that the dialog shows its title and
  // its close button alike with every window manager, or none.
  header_ = gtk_header_bar_new();
  gtk_header_bar_set_show_close_button(GTK_HEADER_BAR(header_), TRUE);
  gtk_window_set_titlebar(GTK_WINDOW(window_), header_);
  gtk_window_set_title(GTK_WINDOW(window_), dialog_.tile(0).label.c_str());
  gtk_window_set_resizable(GTK_WINDOW(window_), FALSE);
  gtk_window_set_modal(GTK_WINDOW(window_), TRUE);
  gtk_window_set_type_hint(GTK_WINDOW(window_), GDK_WINDOW_TYPE_HINT_DIALOG);
  if (parent_) gtk_window_set_transient_for(GTK_WINDOW(window_), GTK_WINDOW(parent_->window_));
  if (x >= 0 && y >= 0) {
    gtk_window_move(GTK_WINDOW(window_), x, y);
  } else {
    gtk_window_set_position(GTK_WINDOW(window_), parent_ ? GTK_WIN_POS_CENTER_ON_PARENT : GTK_WIN_POS_CENTER);
  }
  cell_ = measure_cell(window_);
  fixed_ = gtk_fixed_new();
  gtk_container_add(GTK_CONTAINER(window_), fixed_);
  const dcl::Box& box = dialog_.tile(0).box;
  gtk_widget_set_size_request(fixed_, static_cast<int>(std::ceil(box.width * cell_.width)),
                              static_cast<int>(std::ceil(box.height * cell_.height)));
  views_.resize(dialog_.size());
  views_[0].shown.label = dialog_.tile(0).label;
  for (std::size_t i = 1; i < dialog_.size(); ++i) build(static_cast<int>(i));
  g_signal_connect(window_, "key-press-event", G_CALLBACK(on_key_press), this);
  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
  update();
}

View::~View() {
  updating_ = true;  // what the widgets report while they go is no user's
  gtk_widget_destroy(window_);
  // The dialog underneath takes the keyboard back, as with a window manager.
  if (parent_) gtk_window_present(GTK_WINDOW(parent_->window_));
  // The window leaves the screen now, not when a main loop next runs.
  drain_events();
  gdk_display_flush(gdk_display_get_default());
}

void View::show() {
  if (shown_) return;
  shown_ = true;
  gtk_widget_show_all(window_);
  focus_ = -1;
  sync_focus();
  gtk_window_present(GTK_WINDOW(window_));
}

UserAction View::next_action() {
  show();
  while (actions_.empty()) gtk_main_iteration();
  return *pending_action();
}

std::optional<UserAction> View::pending_action() {
  while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
  if (actions_.empty()) return std::nullopt;
  UserAction a = std::move(actions_.front());
  actions_.pop_front();
  return a;
}

void View::update(int tile, bool force) {
  updating_ = true;
  if (dialog_.tile(0).label != views_[0].shown.label) {
    views_[0].shown.label = dialog_.tile(0).label;
    gtk_window_set_title(GTK_WINDOW(window_), views_[0].shown.label.c_str());
  }
  if (tile > 0 && static_cast<std::size_t>(tile) < dialog_.size()) {
    if (force) forget_shown(tile);
    // Choosing a radio button changes its cluster and the other buttons.
    for (int t : radio_group(tile)) sync(t);
    sync(tile);
    if (tile == dialog_.focus()) focus_ = -1;  // mode 2 again: the tile takes the focus back
  } else if (tile < 0) {
    for (std::size_t i = 1; i < dialog_.size(); ++i) sync(static_cast<int>(i));
  }
  if (shown_) sync_focus();
  updating_ = false;
}

// The tiles a radio button or radio cluster's change changes with it: the
// cluster and its buttons.
std::vector<int> View::radio_group(int tile) const {
  const dcl::DialogTile& t = dialog_.tile(static_cast<std::size_t>(tile));
  int cluster = t.kind == "radio_button" ? t.parent : tile;
  if (cluster < 0 || !dcl::is_radio_cluster(dialog_.tile(static_cast<std::size_t>(cluster)).kind)) return {};
  std::vector<int> group = dialog_.tile(static_cast<std::size_t>(cluster)).children;
  group.push_back(cluster);
  return group;
}

// What a tile's widgets show is taken as unknown, so that sync() sets it all.
void View::forget_shown(int tile) {
  Shown& shown = views_[static_cast<std::size_t>(tile)].shown;
  shown.value = shown.label = "\x01";
  shown.list = {"\x01"};
  shown.enabled = !dialog_.tile(static_cast<std::size_t>(tile)).enabled;
}

std::pair<int, int> View::position() const {
  int x = 0, y = 0;
  gtk_window_get_position(GTK_WINDOW(window_), &x, &y);
  return {x, y};
}

void View::push(UserAction action) {
  if (updating_) return;
  flush_edits(action.kind == UserAction::Kind::Value ? action.tile : -1);
  actions_.push_back(std::move(action));
}

// An edit box whose text the user changed and has not committed with
// Enter reports it as left (reason 2) before anything else happens, so
// that every action sees the text on the screen.
void View::flush_edits(int except) {
  for (std::size_t i = 1; i < dialog_.size(); ++i) {
    if (static_cast<int>(i) == except || dialog_.tile(i).kind != "edit_box") continue;
    TileView& v = views_[i];
    std::string text = gtk_entry_get_text(GTK_ENTRY(v.main));
    if (text == v.shown.value) continue;
    v.shown.value = text;
    actions_.push_back(action(UserAction::Kind::Value, static_cast<int>(i), text, 2));
  }
}

int View::tile_of(GtkWidget* widget) const {
  auto it = tiles_.find(widget);
  return it == tiles_.end() ? -1 : it->second;
}

// Enter presses the button that has the focus, else the default button:
// from an edit box, a list box or an image button only when the tile
// allows it (allow_accept), after the tile's own action.  Esc cancels.
bool View::key_pressed(GdkEventKey* event) {
  if (event->state & (GDK_CONTROL_MASK | GDK_MOD1_MASK)) return false;
  if (event->keyval == GDK_KEY_Escape) {
    push(action(UserAction::Kind::Cancel));
    return true;
  }
  if (event->keyval != GDK_KEY_Return && event->keyval != GDK_KEY_KP_Enter && event->keyval != GDK_KEY_ISO_Enter)
    return false;
  int tile = tile_of(gtk_window_get_focus(GTK_WINDOW(window_)));
  if (tile < 0) {
    push(action(UserAction::Kind::Accept));
    return true;
  }
  const dcl::DialogTile& t = dialog_.tile(static_cast<std::size_t>(tile));
  if (t.kind == "button") return false;  // GTK presses it
  TileView& v = views_[static_cast<std::size_t>(tile)];
  if (t.kind == "edit_box") {
    v.shown.value = gtk_entry_get_text(GTK_ENTRY(v.main));
    push(action(UserAction::Kind::Value, tile, v.shown.value, 1));
  } else if (t.kind == "image_button") {
    push(action(UserAction::Kind::Press, tile, "", 1));
  }
  bool own_action = t.kind == "edit_box" || t.kind == "list_box" || t.kind == "image_button";
  if (!own_action || t.allow_accept) push(action(UserAction::Kind::Accept));
  return true;
}

// The window's methods are the view's.
Window::Window(const dcl::Dialog& dialog, Window* parent, int x, int y)
    : view_(std::make_unique<View>(dialog, parent ? parent->view_.get() : nullptr, x, y)) {}
Window::~Window() = default;
UserAction Window::next_action() { return view_->next_action(); }
void Window::update(int tile, bool force) { view_->update(tile, force); }
std::pair<int, int> Window::position() const { return view_->position(); }

}  // namespace dclgtk
