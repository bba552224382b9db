// The window driver: each running dialog shown as a window on the display
// (host/dclgtk), the user's actions in it handed to the host.  A dialog
// run from a callback shows modal over the dialog that called it.
#include <unordered_set>
#include <vector>

#include "host/dclgtk/window.h"
#include "host/dialogs/driver.h"

namespace fesk::dialogs {

namespace {

class WindowDriver : public Driver {
 public:
  void shown(const DialogView& view) override {
    dclgtk::Window* parent = windows_.empty() ? nullptr : windows_.back().window.get();
    windows_.push_back({&view.dialog, std::make_unique<dclgtk::Window>(view.dialog, parent, view.x, view.y), {}});
  }

  UserAction next_action(const DialogView& view) override {
    Shown* s = find(view);
    if (!s) return stop(view);
    // The program's changes since the last action, shown at once.
    for (int tile : s->changed) s->window->update(tile);
    s->changed.clear();
    dclgtk::UserAction a = s->window->next_action();
    return translate(view.dialog, a);
  }

  void changed(const DialogView& view, int tile) override {
    if (Shown* s = find(view)) s->changed.insert(tile);
  }

  // The widget goes back to what the dialog holds.
  void refused(const DialogView& view, const UserAction& action, const std::string&) override {
    Shown* s = find(view);
    int tile = view.dialog.find(action.key);
    if (s && tile >= 0) s->window->update(tile, true);
  }

  void closed(const DialogView& view, int) override {
    for (auto it = windows_.begin(); it != windows_.end(); ++it)
      if (it->dialog == &view.dialog) {
        windows_.erase(it);
        return;
      }
  }

  std::optional<std::pair<int, int>> position(const DialogView& view) override {
    if (Shown* s = find(view)) return s->window->position();
    return std::nullopt;
  }

 private:
  struct Shown {
    const dcl::Dialog* dialog;
    std::unique_ptr<dclgtk::Window> window;
    std::unordered_set<int> changed;  // tiles the program changed, to show before the next action
  };

  Shown* find(const DialogView& view) {
    for (Shown& s : windows_)
      if (s.dialog == &view.dialog) return &s;
    return nullptr;
  }

  static UserAction stop(const DialogView& view) {
    UserAction a;
    a.message = "fesk: dialog " + view.dialog.name() + " has no window";
    return a;
  }

  static UserAction translate(const dcl::Dialog& dialog, const dclgtk::UserAction& a) {
    UserAction out;
    switch (a.kind) {
      case dclgtk::UserAction::Kind::Value: out.kind = UserAction::Set; break;
      case dclgtk::UserAction::Kind::Press: out.kind = UserAction::Press; break;
      case dclgtk::UserAction::Kind::Accept: out.kind = UserAction::Accept; break;
      case dclgtk::UserAction::Kind::Cancel: out.kind = UserAction::Cancel; break;
    }
    if (a.tile >= 0) out.key = dialog.tile(static_cast<std::size_t>(a.tile)).key;
    out.value = a.value;
    out.reason = a.reason;
    out.x = a.x;
    out.y = a.y;
    return out;
  }

  std::vector<Shown> windows_;  // the running dialogs, innermost last
};

}  // namespace

std::unique_ptr<Driver> make_window_driver() {
  if (!dclgtk::available()) return nullptr;
  return std::make_unique<WindowDriver>();
}

}  // namespace fesk::dialogs
