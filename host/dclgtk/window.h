// A running dialog shown as a window of native GTK widgets.
//
// The window shows a dcl::Dialog as its layout places it: every tile's box,
// in character cells, times a cell measured from the window's font.  It
// changes nothing in the dialog: what the user does comes back from
// next_action() as a UserAction for the host to apply (and to run the
// tiles' actions for), and update() then brings the widgets in line with
// the dialog as the program left it.
//
// GTK's main loop runs only inside next_action(), so a program that shows
// no dialog never runs it.  Nothing here is thread-safe: GTK is used from
// the thread that initialised it.
#pragma once
#include <memory>
#include <string>
#include <utility>

#include "host/dcl/dialog.h"

namespace dclgtk {

class View;

// Whether GTK can show windows: a display is named (DISPLAY or
// WAYLAND_DISPLAY) and GTK opens it.  GTK is initialised on the first call.
bool available();

// What the user did.
struct UserAction {
  enum class Kind {
    Value,   // changed a tile's value (edit box, toggle, radio button, list, slider)
    Press,   // pressed a button or an image button
    Accept,  // pressed Enter where that presses the default button
    Cancel,  // pressed Esc or closed the window
  };
  Kind kind = Kind::Cancel;
  int tile = -1;       // the tile, for Value and Press
  std::string value;   // the new value, for Value
  int reason = 1;      // 1 chosen, 2 edit box left, 3 slider dragged, 4 double click
  int x = 0, y = 0;    // where an image button was clicked, in its pixels
};

class Window {
 public:
  // A window for dialog (which must outlive it), over parent (modal to it)
  // when there is one, at (x, y) on the screen, or centred when x is negative.
  // Requires available().
  Window(const dcl::Dialog& dialog, Window* parent, int x = -1, int y = -1);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Shows the window and waits for the user's next action.
  UserAction next_action();
  // Shows the dialog's current state: values, labels, lists, modes, images;
  // of one tile, or of all when tile is negative.  A forced update shows
  // the tile again even where its widgets seem to show it already (after
  // the host refused what the user did to it).
  void update(int tile = -1, bool force = false);
  // The window's position on the screen.
  std::pair<int, int> position() const;

 private:
  std::unique_ptr<View> view_;
};

}  // namespace dclgtk
