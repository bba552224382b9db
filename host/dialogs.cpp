// Dialog boxes: the host functions over fesk's dialogs (host/dialogs/):
// DCL files, dialogs and their run, tiles, lists and images.
#include <algorithm>
#include <cstring>
#include <string>

#include "host/dialogs/session.h"
#include "zizezo/ads.h"

namespace {

using fesk::dialogs::OpenDialog;

// A text into the caller's buffer of len bytes, cut to fit.
int answer_text(const std::string& text, char* out, int len) {
  if (!out || len <= 0) return RTERROR;
  std::size_t n = std::min(text.size(), static_cast<std::size_t>(len - 1));
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
  return RTNORM;
}

int status_of(bool ok) { return ok ? RTNORM : RTERROR; }

// The dialog and tile a list or an image is being filled in, between its
// start and end.
ads_hdlg list_dialog = 0, image_dialog = 0;
std::string list_key, image_key;

// Runs f on the dialog's model and tells a running dialog's driver which
// tile changed.
template <class F>
int change(ads_hdlg dialog, const char* key, F f) {
  OpenDialog* d = fesk::dialogs::find_dialog(dialog);
  if (!d || !key || !f(*d->tiles)) return RTERROR;
  fesk::dialogs::changed(*d, d->tiles->find(key));
  return RTNORM;
}

short cut_short(int v) { return static_cast<short>(std::clamp(v, 0, 32767)); }

}  // namespace

extern "C" {

OXA_EXPORT int ads_load_dialog(const char* file, int* dcl_id) {
  int id = file ? fesk::dialogs::load_file(file) : -1;
  if (dcl_id) *dcl_id = id;
  return status_of(id > 0);
}

OXA_EXPORT int ads_unload_dialog(int dcl_id) { return status_of(fesk::dialogs::unload_file(dcl_id)); }

OXA_EXPORT int ads_new_positioned_dialog(const char* name, int dcl_id, ads_callback_func default_callback, int x,
                                         int y, ads_hdlg* dialog) {
  ads_hdlg h = name ? fesk::dialogs::new_dialog(name, dcl_id, default_callback, x, y) : 0;
  if (dialog) *dialog = h;
  return status_of(h != 0);
}

OXA_EXPORT int ads_start_dialog(ads_hdlg dialog, int* status) {
  int s = 0;
  OpenDialog* d = fesk::dialogs::find_dialog(dialog);
  bool ok = d && fesk::dialogs::start(*d, s);
  if (status) *status = s;
  return status_of(ok);
}

OXA_EXPORT int ads_done_positioned_dialog(ads_hdlg dialog, int status, int* x, int* y) {
  int px = 0, py = 0;
  OpenDialog* d = fesk::dialogs::find_dialog(dialog);
  bool ok = d && fesk::dialogs::done(*d, status, px, py);
  if (x) *x = px;
  if (y) *y = py;
  return status_of(ok);
}

OXA_EXPORT int ads_term_dialog() {
  fesk::dialogs::terminate_all();
  return RTNORM;
}

OXA_EXPORT int ads_action_tile(ads_hdlg dialog, const char* key, ads_callback_func callback) {
  OpenDialog* d = fesk::dialogs::find_dialog(dialog);
  if (!d || !key || d->tiles->find(key) < 0) return RTERROR;
  d->actions[key] = callback;
  return RTNORM;
}

OXA_EXPORT int ads_mode_tile(ads_hdlg dialog, const char* key, short mode) {
  return change(dialog, key, [&](dcl::Dialog& t) { return t.mode_tile(key, mode); });
}

OXA_EXPORT int ads_get_attr(ads_hdlg dialog, const char* key, const char* attribute, char* value, int len) {
  OpenDialog* d = fesk::dialogs::find_dialog(dialog);
  if (!d || !key || !attribute) return RTERROR;
  auto text = d->tiles->get_attr(key, attribute);
  return text ? answer_text(*text, value, len) : RTERROR;
}

// Any tile answers its key, "" when it has none.
OXA_EXPORT int ads_get_attr_string(ads_htile tile, const char* attribute, char* value, int len) {
  fesk::dialogs::TileRef ref = fesk::dialogs::find_tile(tile);
  if (!ref.dialog || !attribute) return RTERROR;
  const dcl::DialogTile& t = ref.dialog->tiles->tile(static_cast<std::size_t>(ref.index));
  if (std::strcmp(attribute, "key") == 0) return answer_text(t.key, value, len);
  for (const dcl::Attribute& a : t.attributes)
    if (a.name == attribute) return answer_text(a.value.text, value, len);
  return RTERROR;
}

OXA_EXPORT int ads_get_tile(ads_hdlg dialog, const char* key, char* value, int len) {
  OpenDialog* d = fesk::dialogs::find_dialog(dialog);
  if (!d || !key) return RTERROR;
  auto text = d->tiles->get_tile(key);
  return text ? answer_text(*text, value, len) : RTERROR;
}

OXA_EXPORT int ads_set_tile(ads_hdlg dialog, const char* key, const char* value) {
  return change(dialog, key, [&](dcl::Dialog& t) { return value && t.set_tile(key, value); });
}

OXA_EXPORT int ads_client_data_tile(ads_hdlg dialog, const char* key, const char* data) {
  return change(dialog, key, [&](dcl::Dialog& t) { return data && t.client_data_tile(key, data); });
}

OXA_EXPORT int ads_start_list(ads_hdlg dialog, const char* key, short operation, short index) {
  OpenDialog* d = fesk::dialogs::find_dialog(dialog);
  if (!d || !key || !d->tiles->start_list(key, operation, index)) return RTERROR;
  list_dialog = dialog;
  list_key = key;
  return RTNORM;
}

OXA_EXPORT int ads_add_list(const char* item) {
  OpenDialog* d = fesk::dialogs::find_dialog(list_dialog);
  return status_of(d && item && d->tiles->add_list(item));
}

OXA_EXPORT int ads_end_list() {
  OpenDialog* d = fesk::dialogs::find_dialog(list_dialog);
  list_dialog = 0;
  if (!d || !d->tiles->end_list()) return RTERROR;
  fesk::dialogs::changed(*d, d->tiles->find(list_key));
  return RTNORM;
}

OXA_EXPORT int ads_dimensions_tile(ads_hdlg dialog, const char* key, short* width, short* height) {
  OpenDialog* d = fesk::dialogs::find_dialog(dialog);
  auto size = d && key ? d->tiles->dimensions(key) : std::nullopt;
  if (width) *width = size ? cut_short(size->first) : 0;
  if (height) *height = size ? cut_short(size->second) : 0;
  return status_of(size.has_value());
}

OXA_EXPORT int ads_start_image(ads_hdlg dialog, const char* key) {
  OpenDialog* d = fesk::dialogs::find_dialog(dialog);
  if (!d || !key || !d->tiles->start_image(key)) return RTERROR;
  image_dialog = dialog;
  image_key = key;
  return RTNORM;
}

OXA_EXPORT int ads_vector_image(short x1, short y1, short x2, short y2, short colour) {
  OpenDialog* d = fesk::dialogs::find_dialog(image_dialog);
  return status_of(d && d->tiles->vector_image(x1, y1, x2, y2, colour));
}

OXA_EXPORT int ads_fill_image(short x, short y, short width, short height, short colour) {
  OpenDialog* d = fesk::dialogs::find_dialog(image_dialog);
  return status_of(d && d->tiles->fill_image(x, y, width, height, colour));
}

OXA_EXPORT int ads_slide_image(short x, short y, short width, short height, const char* slide) {
  OpenDialog* d = fesk::dialogs::find_dialog(image_dialog);
  return status_of(d && slide && d->tiles->slide_image(x, y, width, height, slide));
}

OXA_EXPORT int ads_end_image() {
  OpenDialog* d = fesk::dialogs::find_dialog(image_dialog);
  image_dialog = 0;
  if (!d || !d->tiles->end_image()) return RTERROR;
  fesk::dialogs::changed(*d, d->tiles->find(image_key));
  return RTNORM;
}

}  // extern "C"
