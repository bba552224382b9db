// fesk's dialogs: the dialog files loaded, the dialogs made from them and
// how they run.  host/dialogs.cpp puts the host functions over this.
//
// Dialogs and tiles are named by handles, 32-bit words whose low bit is 0
// (the module keeps them as its integers); a tile's handle is made when a
// callback first names it and lasts as long as its dialog.
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "host/dcl/dialog.h"
#include "host/dialogs/driver.h"
#include "zizezo/ads.h"

namespace fesk::dialogs {

// ---- the run's settings ---------------------------------------------------------

// --dialog-script FILE: the user's actions come from FILE.
void use_script(const std::string& path);
// --dialog-png DIR: a picture of each dialog as it is shown and as it ends.
void write_pictures_into(const std::string& directory);
// The driver every dialog runs through from now on (tests); null goes
// back to the one the settings choose.
void use_driver(std::unique_ptr<Driver> driver);
// Whether a dialog was cut short because its driver could not go on (a
// script run out or wrong, no display): fesk's exit status is then 1.
bool run_failed();
void clear_run_failed();

// ---- files ----------------------------------------------------------------------

// A dialog file found as the host finds files (".dcl" added to a name
// without an extension): its identifier, or -1 after saying why on the
// console when it does not load.
int load_file(const std::string& name);
bool unload_file(int id);

// ---- dialogs ----------------------------------------------------------------------

struct OpenDialog {
  ads_hdlg handle = 0;
  std::unique_ptr<dcl::Dialog> tiles;
  ads_callback_func default_callback = nullptr;
  std::unordered_map<std::string, ads_callback_func> actions;  // ACTION_TILE's, by key
  std::unordered_map<int, ads_htile> tile_handles;             // by tile index
  int x = -1, y = -1;  // where the program asked for it
  int depth = 0;
  bool running = false;
  bool ended = false;
  int status = 0;

  DialogView view() const { return {*tiles, depth, x, y}; }
};

// A new dialog of a loaded file; 0 when the file or the dialog is not there.
ads_hdlg new_dialog(const std::string& name, int file, ads_callback_func default_callback, int x, int y);
// The dialog of a handle, or null.
OpenDialog* find_dialog(ads_hdlg handle);
// A tile of a dialog, named by its handle.
struct TileRef {
  OpenDialog* dialog = nullptr;
  int index = -1;
};
TileRef find_tile(ads_htile handle);
ads_htile tile_handle(OpenDialog& d, int index);

// Runs the dialog until it ends; false when it cannot run (running already).
bool start(OpenDialog& d, int& status);
// Ends the dialog with the status; a dialog not running yet goes away.
bool done(OpenDialog& d, int status, int& x, int& y);
// Ends every dialog: those running with status -1, the others go away.
void terminate_all();
// The program changed a tile of d: a running dialog's driver hears of it.
void changed(OpenDialog& d, int tile);

// Between the files of this folder: where the driver shows a running
// dialog now, and a dialog's end once its run is over.
std::optional<std::pair<int, int>> current_position(const OpenDialog& d);
void close_dialog(OpenDialog& d);

}  // namespace fesk::dialogs
