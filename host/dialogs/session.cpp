// The dialog files loaded and the dialogs made from them.
#include "host/dialogs/session.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>
#include <tuple>

#include "host/console.h"
#include "host/dcl/library.h"
#include "host/files.h"

namespace fesk::dialogs {
namespace {

std::map<int, std::unique_ptr<dcl::Library>> files;
int next_file_id = 1;

std::map<ads_hdlg, std::unique_ptr<OpenDialog>> dialogs;
std::unordered_map<ads_htile, TileRef> tiles_by_handle;
std::uint32_t next_serial = 1;

// An even word no dialog or tile has now.
std::uint32_t new_handle() {
  for (;;) {
    std::uint32_t h = (next_serial++ << 1) & 0xFFFFFFFEu;
    if (h != 0 && !dialogs.count(h) && !tiles_by_handle.count(h)) return h;
  }
}

// A name without an extension is a .dcl file.
std::string with_extension(std::string name) {
  std::size_t slash = name.rfind('/');
  std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) name += ".dcl";
  return name;
}

void forget(ads_hdlg handle) {
  auto it = dialogs.find(handle);
  if (it == dialogs.end()) return;
  for (auto& [index, tile] : it->second->tile_handles) tiles_by_handle.erase(tile);
  dialogs.erase(it);
}

}  // namespace

// ---- files ----------------------------------------------------------------------

int load_file(const std::string& name) {
  std::string path = find_file(with_extension(local_file_name(name.c_str())));
  if (path.empty()) return -1;
  try {
    // An included file not beside its includer is looked for where fesk looks for files.
    dcl::ReadOptions options;
    options.search_path = search_directories();
    auto lib = std::make_unique<dcl::Library>(dcl::Library::load(path, options));
    if (lib->audit_level() >= 2)
      for (const std::string& w : lib->warnings()) console_error(w + "\n");
    int id = next_file_id++;
    files.emplace(id, std::move(lib));
    return id;
  } catch (const dcl::LoadError& e) {
    console_error(std::string(e.what()) + "\n");
    return -1;
  }
}

bool unload_file(int id) { return files.erase(id) > 0; }

// ---- dialogs ----------------------------------------------------------------------

ads_hdlg new_dialog(const std::string& name, int file, ads_callback_func default_callback, int x, int y) {
  auto it = files.find(file);
  if (it == files.end()) return 0;
  auto d = std::make_unique<OpenDialog>();
  try {
    d->tiles = std::make_unique<dcl::Dialog>(*it->second, name);
  } catch (const std::out_of_range&) {
    return 0;
  }
  d->handle = new_handle();
  d->default_callback = default_callback;
  d->x = x;
  d->y = y;
  ads_hdlg handle = d->handle;
  dialogs.emplace(handle, std::move(d));
  return handle;
}

OpenDialog* find_dialog(ads_hdlg handle) {
  auto it = dialogs.find(handle);
  return it == dialogs.end() ? nullptr : it->second.get();
}

TileRef find_tile(ads_htile handle) {
  auto it = tiles_by_handle.find(handle);
  return it == tiles_by_handle.end() ? TileRef{} : it->second;
}

ads_htile tile_handle(OpenDialog& d, int index) {
  auto it = d.tile_handles.find(index);
  if (it != d.tile_handles.end()) return it->second;
  ads_htile h = new_handle();
  d.tile_handles.emplace(index, h);
  tiles_by_handle.emplace(h, TileRef{&d, index});
  return h;
}

// Where the host puts a dialog the program gave no place: its pixels
// centred on a screen of 1024 by 768.
std::pair<int, int> host_position(const OpenDialog& d) {
  const dcl::Box& box = d.tiles->tile(0).box;
  auto centred = [](double screen, double size) { return static_cast<int>(std::max(0.0, std::floor((screen - size) / 2))); };
  return {centred(1024, box.width * dcl::kColumnPixels), centred(768, box.height * dcl::kRowPixels)};
}

bool done(OpenDialog& d, int status, int& x, int& y) {
  if (d.ended) return false;
  auto [hx, hy] = host_position(d);
  x = d.x == -1 && d.y == -1 ? hx : d.x;
  y = d.x == -1 && d.y == -1 ? hy : d.y;
  if (!d.running) {
    forget(d.handle);
    return true;
  }
  if (auto where = current_position(d)) std::tie(x, y) = *where;
  d.ended = true;
  d.status = status;
  return true;
}

void terminate_all() {
  std::vector<ads_hdlg> idle;
  for (auto& [handle, d] : dialogs) {
    if (!d->running) idle.push_back(handle);
    else if (!d->ended) {
      d->ended = true;
      d->status = -1;
    }
  }
  for (ads_hdlg h : idle) forget(h);
}

void close_dialog(OpenDialog& d) { forget(d.handle); }

}  // namespace fesk::dialogs
