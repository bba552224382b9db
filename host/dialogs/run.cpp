// Running a dialog: the driver's actions carried out on the tiles, the
// callbacks called as the user's change calls them, until the dialog ends.
#include <filesystem>
#include <string>
#include <vector>

#include "host/console.h"
#include "host/dialogs/picture.h"
#include "host/dialogs/script.h"
#include "host/dialogs/session.h"

namespace fesk::dialogs {
namespace {

std::string script_path;
std::string picture_directory;
std::unique_ptr<Driver> driver;
bool failed = false;
// The pictures written of each dialog name so far.
std::unordered_map<std::string, int> pictures;
int running_count = 0;

// Stands for the user when there is neither a script nor a display: every
// dialog ends at once, saying so.
class NoUser : public Driver {
 public:
  void shown(const DialogView&) override {}
  UserAction next_action(const DialogView& view) override {
    UserAction stop;
    stop.message = "fesk: no display to show dialog " + view.dialog.name() +
                   " on; give its actions with --dialog-script FILE";
    return stop;
  }
  void changed(const DialogView&, int) override {}
  void refused(const DialogView&, const UserAction&, const std::string&) override {}
  void closed(const DialogView&, int) override {}
};

Driver& the_driver() {
  if (!driver && !script_path.empty()) driver = ScriptDriver::open(script_path);
  if (!driver) driver = make_window_driver();
  if (!driver) driver = std::make_unique<NoUser>();
  return *driver;
}

void write_picture(const OpenDialog& d) {
  if (picture_directory.empty()) return;
  const std::string& name = d.tiles->name();
  std::string path = picture_directory + "/" + name + "-" + std::to_string(++pictures[name]) + ".png";
  std::error_code ec;
  std::filesystem::create_directories(picture_directory, ec);
  std::string problem;
  if (!write_dialog_picture(*d.tiles, path, problem)) {
    console_error("fesk: " + problem + "\n");
    failed = true;
  }
}

bool is_enabled(const dcl::Dialog& dialog, int i) {
  for (; i >= 0; i = dialog.tile(i).parent)
    if (!dialog.tile(i).enabled) return false;
  return true;
}

bool has_own_action(const OpenDialog& d, int i) {
  const dcl::DialogTile& t = d.tiles->tile(i);
  if (!t.key.empty() && d.actions.count(t.key)) return true;
  for (const dcl::Attribute& a : t.attributes)
    if (a.name == "action" && !a.value.text.empty()) return true;
  return false;
}

// The tile's callback, as the user's act on it calls it: ACTION_TILE's
// for its key, else the dialog's default callback.  The packet's texts
// are copies, which outlast what the callback changes.
void call_back(OpenDialog& d, int i, int reason, int x, int y) {
  const dcl::DialogTile& t = d.tiles->tile(i);
  ads_callback_func callback = d.default_callback;
  if (auto it = d.actions.find(t.key); !t.key.empty() && it != d.actions.end()) callback = it->second;
  if (!callback) return;
  std::string value = t.value, data = t.client_data;
  ads_callback_packet packet{d.handle, tile_handle(d, i), value.c_str(), data.c_str(), reason, x, y};
  callback(&packet);
}

// A button pressed: its callback; a default or cancel button with no
// action of its own ends the dialog (status 1, 0) as the host does.
void press(OpenDialog& d, int i, int x, int y, int reason = 1) {
  const dcl::DialogTile& t = d.tiles->tile(i);
  if (!has_own_action(d, i) && (t.is_default || t.is_cancel)) {
    int px = 0, py = 0;
    done(d, t.is_default ? 1 : 0, px, py);
    return;
  }
  call_back(d, i, reason, x, y);
}

bool is_value_tile(const std::string& kind) {
  return kind == "edit_box" || kind == "toggle" || kind == "radio_button" || kind == "list_box" ||
         kind == "popup_list" || kind == "slider" || dcl::is_radio_cluster(kind);
}

// A radio button chosen calls its own action; without one its cluster's,
// when the cluster has one.
int radio_target(const OpenDialog& d, int i) {
  const dcl::DialogTile& t = d.tiles->tile(i);
  if (t.kind != "radio_button" || has_own_action(d, i) || t.parent < 0) return i;
  const dcl::DialogTile& cluster = d.tiles->tile(t.parent);
  return dcl::is_radio_cluster(cluster.kind) && has_own_action(d, t.parent) ? t.parent : i;
}

// Carries the action out; the reason it cannot, or "".
std::string carry_out(OpenDialog& d, const UserAction& a) {
  const dcl::Dialog& dialog = *d.tiles;
  int i = -1;
  if (a.kind == UserAction::Accept) {
    i = dialog.default_tile();
    if (i < 0) return "dialog " + dialog.name() + " has no default button";
  } else if (a.kind == UserAction::Cancel) {
    i = dialog.cancel_tile();
    if (i < 0) return "dialog " + dialog.name() + " has no cancel button";
  } else {
    i = dialog.find(a.key);
    if (i < 0) return "dialog " + dialog.name() + " has no tile '" + a.key + "'";
  }
  const dcl::DialogTile& t = dialog.tile(i);
  if (!is_enabled(dialog, i)) return "tile '" + t.key + "' is disabled";
  if (a.kind != UserAction::Set) {
    if (t.kind != "button" && t.kind != "image_button")
      return "tile '" + t.key + "' is a " + t.kind + ", not a button";
    bool accepts = a.reason == 4 && t.allow_accept && t.kind == "image_button";
    press(d, i, a.x, a.y, a.reason != 0 ? a.reason : 1);
    if (accepts && !d.ended && dialog.default_tile() >= 0) press(d, dialog.default_tile(), 0, 0);
    return "";
  }
  if (!is_value_tile(t.kind)) return "tile '" + t.key + "' is a " + t.kind + ", which the user gives no value";
  if (t.kind == "radio_button" && a.value != "1") return "a radio button is chosen with 1";
  if (a.reason == 3 && t.kind != "slider") return "tile '" + t.key + "' is a " + t.kind + ", not a slider to drag";
  if (a.reason == 4 && t.kind != "list_box") return "tile '" + t.key + "' is a " + t.kind + ", not a list box to double-click";
  if (!d.tiles->set_tile(a.key, a.value)) return "tile '" + t.key + "' takes no value '" + a.value + "'";
  int reason = a.reason != 0 ? a.reason : t.kind == "edit_box" ? 2 : 1;
  bool accepts = reason == 4 && t.allow_accept;
  // A radio cluster given a button's key: as if that button were chosen.
  if (dcl::is_radio_cluster(t.kind) && !a.value.empty()) i = dialog.find(a.value);
  call_back(d, radio_target(d, i), reason, 0, 0);
  // A double click in a tile that allows it accepts the dialog, as Enter does.
  if (accepts && !d.ended && dialog.default_tile() >= 0) press(d, dialog.default_tile(), 0, 0);
  return "";
}

}  // namespace

void use_script(const std::string& path) { script_path = path; }
void write_pictures_into(const std::string& directory) { picture_directory = directory; }
void use_driver(std::unique_ptr<Driver> d) { driver = std::move(d); }
bool run_failed() { return failed; }
void clear_run_failed() { failed = false; }

bool start(OpenDialog& d, int& status) {
  status = 0;
  if (d.running || d.ended) return false;
  Driver& drv = the_driver();
  d.running = true;
  d.depth = running_count++;
  write_picture(d);
  drv.shown(d.view());
  while (!d.ended) {
    UserAction a = drv.next_action(d.view());
    if (a.kind == UserAction::Stop) {
      if (!a.message.empty()) console_error(a.message + "\n");
      failed = true;
      terminate_all();
      break;
    }
    std::string reason = carry_out(d, a);
    if (!reason.empty()) drv.refused(d.view(), a, reason);
  }
  --running_count;
  write_picture(d);
  drv.closed(d.view(), d.status);
  status = d.status;
  close_dialog(d);
  return true;
}

void changed(OpenDialog& d, int tile) {
  if (d.running && !d.ended && driver) driver->changed(d.view(), tile);
}

std::optional<std::pair<int, int>> current_position(const OpenDialog& d) {
  return driver ? driver->position(d.view()) : std::nullopt;
}

}  // namespace fesk::dialogs
