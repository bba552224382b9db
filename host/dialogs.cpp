// Dialog boxes: DCL files, dialogs, tiles, lists and images.
// (Placeholders answering as failed until the DCL reader and layout land.)
#include "zizezo/ads.h"

extern "C" {

OXA_EXPORT int ads_load_dialog(const char*, int* dcl_id) {
  if (dcl_id) *dcl_id = -1;
  return RTERROR;
}
OXA_EXPORT int ads_unload_dialog(int) { return RTERROR; }
OXA_EXPORT int ads_new_positioned_dialog(const char*, int, ads_callback_func, int, int, ads_hdlg* dialog) {
  if (dialog) *dialog = 0;
  return RTERROR;
}
OXA_EXPORT int ads_start_dialog(ads_hdlg, int* status) {
  if (status) *status = 0;
  return RTERROR;
}
OXA_EXPORT int ads_done_positioned_dialog(ads_hdlg, int, int* x, int* y) {
  if (x) *x = 0;
  if (y) *y = 0;
  return RTERROR;
}
OXA_EXPORT int ads_term_dialog() { return RTERROR; }
OXA_EXPORT int ads_action_tile(ads_hdlg, const char*, ads_callback_func) { return RTERROR; }
OXA_EXPORT int ads_mode_tile(ads_hdlg, const char*, short) { return RTERROR; }
OXA_EXPORT int ads_get_attr(ads_hdlg, const char*, const char*, char*, int) { return RTERROR; }
OXA_EXPORT int ads_get_attr_string(ads_htile, const char*, char*, int) { return RTERROR; }
OXA_EXPORT int ads_get_tile(ads_hdlg, const char*, char*, int) { return RTERROR; }
OXA_EXPORT int ads_set_tile(ads_hdlg, const char*, const char*) { return RTERROR; }
OXA_EXPORT int ads_client_data_tile(ads_hdlg, const char*, const char*) { return RTERROR; }
OXA_EXPORT int ads_start_list(ads_hdlg, const char*, short, short) { return RTERROR; }
OXA_EXPORT int ads_add_list(const char*) { return RTERROR; }
OXA_EXPORT int ads_end_list() { return RTERROR; }
OXA_EXPORT int ads_dimensions_tile(ads_hdlg, const char*, short* width, short* height) {
  if (width) *width = 0;
  if (height) *height = 0;
  return RTERROR;
}
OXA_EXPORT int ads_start_image(ads_hdlg, const char*) { return RTERROR; }
OXA_EXPORT int ads_vector_image(short, short, short, short, short) { return RTERROR; }
OXA_EXPORT int ads_fill_image(short, short, short, short, short) { return RTERROR; }
OXA_EXPORT int ads_slide_image(short, short, short, short, const char*) { return RTERROR; }
OXA_EXPORT int ads_end_image() { return RTERROR; }

}  // extern "C"
