// The inside of a dialog's window: the GTK widgets of its tiles, what each
// shows, and the user's actions waiting to be taken.
#pragma once
#include <gtk/gtk.h>

#include <deque>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "host/dcl/dialog.h"
#include "host/dclgtk/window.h"

namespace dclgtk {

// A character cell in pixels.
struct Cell {
  double width = 8, height = 16;
};

// The cell of the window's font, large enough that buttons, edit fields
// and check boxes fit the heights the layout gives them.
Cell measure_cell(GtkWidget* window);

// The colour an image colour number means: 0..255 the drawing's index
// colours (0 black), -2 the graphics background, -15 the dialog's
// background, -16 its text, -18 its lines.
GdkRGBA image_colour(int colour, GtkWidget* widget);
// The number an image's `color` attribute names (a number or a name such
// as red or dialog_background); 0 for one it does not name.
int colour_number(std::string_view text);
// Paints an image tile's operations onto a surface width by height pixels,
// scaled from the pixels the program draws in (dcl::kColumnPixels by
// dcl::kRowPixels a cell).
void paint_image(cairo_t* cr, const dcl::DialogTile& tile, GtkWidget* widget, double width, double height);

// A user's action of a kind.
inline UserAction action(UserAction::Kind kind, int tile = -1, std::string value = "", int reason = 1, int x = 0,
                         int y = 0) {
  return UserAction{kind, tile, std::move(value), reason, x, y};
}

// What a tile's widgets show, to tell the program's changes from what is
// already on the screen.
struct Shown {
  std::string value;
  std::string label;
  std::vector<std::string> list;
  bool enabled = true;
  bool selected = false;
  bool highlighted = false;
  std::vector<dcl::ImageOp> image;
};

// The widgets of one tile.
struct TileView {
  GtkWidget* main = nullptr;   // the widget holding the value, or the tile's only widget
  GtkWidget* label = nullptr;  // the label beside an edit box or popup list, above a list box
  GtkWidget* outer = nullptr;  // what sits in the window (a list's scrolled window)
  GtkWidget* none = nullptr;   // a radio cluster's hidden button, active when none is chosen
  Shown shown;
  bool dragging = false;       // a slider's knob held by the mouse
};

// Where a signal comes from: the view and the tile.
struct Source {
  View* view;
  int tile;
};

class View {
 public:
  View(const dcl::Dialog& dialog, View* parent, int x, int y);
  ~View();

  // Shows the window (once).
  void show();
  UserAction next_action();
  // The user's action waiting, after the events already come are taken,
  // without waiting for one.
  std::optional<UserAction> pending_action();
  void update(int tile = -1, bool force = false);
  std::pair<int, int> position() const;

  // Called by the widgets' signals.
  void push(UserAction action);
  void flush_edits(int except = -1);
  bool updating() const { return updating_; }
  const dcl::Dialog& dialog() const { return dialog_; }
  TileView& view_of(int tile) { return views_[static_cast<std::size_t>(tile)]; }
  int tile_of(GtkWidget* widget) const;
  bool key_pressed(GdkEventKey* event);

 private:
  // tiles.cpp: one tile's widgets, made and brought up to date.
  void build(int tile);
  void build_tile(int tile, GtkWidget*& main);
  void sync(int tile);
  void forget_shown(int tile);
  std::vector<int> radio_group(int tile) const;
  void sync_value(int tile);
  void sync_list(int tile);
  void sync_focus();
  void place(GtkWidget* widget, double x, double y, double width, double height);
  Source* source(int tile);
  GtkWidget* radio_group_of(int tile);

  const dcl::Dialog& dialog_;
  View* parent_;
  GtkWidget* window_ = nullptr;
  GtkWidget* header_ = nullptr;
  GtkWidget* fixed_ = nullptr;
  Cell cell_;
  std::vector<TileView> views_;
  std::unordered_map<GtkWidget*, int> tiles_;  // each tile's main widget
  std::deque<Source> sources_;                 // stable addresses for signal data
  std::deque<UserAction> actions_;
  bool updating_ = false;
  bool shown_ = false;
  int focus_ = -1;  // the dialog's focus as last shown
};

}  // namespace dclgtk
