// The driver of running dialogs: what stands for the user.  The host runs
// a dialog (ads_start_dialog) by asking its driver for the user's next
// action, carrying it out on the dialog's tiles and calling the tile's
// callback, until a callback or the action itself ends the dialog.  A
// script, a window on the display or nothing at all (an error at once)
// can stand for the user; the host picks one driver for the whole run.
//
// The driver sees the dialog's tiles, as laid out and with their current
// values, through DialogView; it never changes them itself.  Dialogs nest:
// a callback can open and run another dialog, so the driver can be asked
// for an inner dialog's actions while an outer one waits.
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "host/dcl/dialog.h"

namespace fesk::dialogs {

// A running dialog as its driver sees it.
struct DialogView {
  const dcl::Dialog& dialog;  // tiles, layout and current values; its address names the
                              // dialog from shown to closed
  int depth = 0;              // 0 for a dialog run from outside any callback, 1 for one inside it...
  int x = -1, y = -1;         // where the program asked for it (-1, -1: where the host puts it)
};

// One thing the user did.
struct UserAction {
  enum Kind {
    Set,     // changed the value of tile key to value (an edit box's text, a toggle's or
             // radio button's "0"/"1", a list's chosen indexes, a slider's position)
    Press,   // pressed button or image button key (at x, y within an image button)
    Accept,  // Enter: the default button (refused when the dialog has none)
    Cancel,  // Esc or the window closed: the cancel button (refused when it has none)
    Stop,    // no more actions can come: the dialogs end, message says why
  };
  Kind kind = Stop;
  std::string key;
  std::string value;
  // The callback's reason: 1 selected, 2 an edit box left, 3 a slider
  // dragged, 4 double-clicked; 0 lets the host pick the reason of a final
  // change to that kind of tile (2 for an edit box, 1 for the others).
  // A double click (4) in a list box or image button with allow_accept
  // then presses the default button.
  int reason = 0;
  int x = 0, y = 0;
  std::string message;  // Stop's reason, said on standard error ("" when the driver said it)
};

class Driver {
 public:
  virtual ~Driver() = default;

  // The dialog appears, with the values the program gave it.
  virtual void shown(const DialogView& view) = 0;
  // The user's next action in the dialog; waits for it.
  virtual UserAction next_action(const DialogView& view) = 0;
  // The program changed tile (an index of view.dialog) while the dialog
  // runs: its value, label, list, mode, image or client data.  Not called
  // for the user's own actions, which the driver has shown already.
  virtual void changed(const DialogView& view, int tile) = 0;
  // The host could not carry out the action (no such tile, a tile
  // disabled, a value the tile refuses): reason says why.
  virtual void refused(const DialogView& view, const UserAction& action, const std::string& reason) = 0;
  // The dialog has ended with status (-1 terminated); it goes away.
  virtual void closed(const DialogView& view, int status) = 0;
  // Where the dialog is now, its top left corner in pixels; nothing when
  // the driver has no say (the host then answers the position asked for).
  virtual std::optional<std::pair<int, int>> position(const DialogView&) { return std::nullopt; }
};

// The window driver for the display, or null when there is no display to
// show dialogs on (host/dialogs/window.cpp).
std::unique_ptr<Driver> make_window_driver();

}  // namespace fesk::dialogs
