// The dialog primitives: DCL files, the dialogs on the stack of
// `_%ads-dlg-info%`, their tiles, lists and images.  Only LOAD_DIALOG,
// NEW_DIALOG and TERM_DIALOG make the link check; the others act on the
// current dialog and answer their "no dialog" result when none is open.
// Host answers other than RTNORM never signal.
#include "kern/dm/dms.h"
#include "kern/fns/llist.h"
#include "kern/src/cntx.h"
#include "kern/src/cons.h"
#include "kern/src/err.h"
#include "kern/src/inisym.h"
#include "kern/src/symbol.h"
#include "zizezo/ads.h"
#include "zizezo/oxa/adsargs.h"
#include "zizezo/oxa/adsstatus.h"
#include "zizezo/oxa/ldcl.h"

namespace {

constexpr int NEW_HANDLE_LINE = 228;

// A 16-bit host argument: the low 16 bits of the integer.
short host_short_arg(LispObject o) { return static_cast<short>(host_int_arg(o)); }

LispObject entry_running_cell(LispObject entry) { return cdr_ref(entry); }
LispObject entry_actions_cell(LispObject entry) { return cdr_ref(cdr_ref(entry)); }

void pop_dialog() {
  LispObject stack = symbol_value(sym_dlg_info);
  if (consp(stack)) symbol_value(sym_dlg_info) = cdr_ref(stack);
}

// ---- DCL files ------------------------------------------------------------------

LispObject lisp_load_dialog(LispObject file) {
  host_string_arg(file);
  lads_link_check(false);
  int id = -1;
  if (ads_load_dialog(host_chars(file), &id) != RTNORM) return make_fixnum(-1);
  return make_fixnum(id);
}

LispObject lisp_unload_dialog(LispObject id) {
  ads_unload_dialog(host_int_arg(id));
  return NIL;
}

// ---- dialogs --------------------------------------------------------------------

// The position argument: a list of exactly two integers.
bool position_of(LispObject position, int& x, int& y) {
  if (!consp(position) || !consp(cdr_ref(position)) || cdr_ref(cdr_ref(position)) != NIL) return false;
  LispObject a = car_ref(position), b = car_ref(cdr_ref(position));
  if (!fixnump(a) || !fixnump(b)) return false;
  x = fixnum_value(a);
  y = fixnum_value(b);
  return true;
}

// (NEW_DIALOG name dcl-id [action [position]])
LispObject lisp_new_dialog(int argc, LispObject* argv) {
  check_argc(argc, 2, 4);
  LispObject name = host_string_arg(argv[0]);
  int dcl_id = host_int_arg(argv[1]);
  LispObject action = argc >= 3 ? host_string_arg(argv[2]) : NIL;
  int x = -1, y = -1;
  if (argc == 4 && !position_of(argv[3], x, y)) bad_value("dialog position:", argv[3]);
  lads_link_check(false);
  dlg_current();
  ads_hdlg handle = 0;
  if (ads_new_positioned_dialog(host_chars(name), dcl_id, dlg_default_callback, x, y, &handle) != RTNORM) return NIL;
  if (action != NIL && string_length(action) == 0) action = NIL;
  LispObject pair = cons(dlg_encode(handle, "(long(hdlg) & 01) == 0", NEW_HANDLE_LINE), make_shortnum(1));
  GcProtect gp(pair, action, name);
  LispObject entry = cons(pair, cons(NIL, cons(NIL, cons(action, cons(name, NIL)))));
  symbol_value(sym_dlg_info) = cons(entry, symbol_value(sym_dlg_info));
  return T;
}

// The host runs the dialog and its callbacks; a failed callback has ended
// every dialog and is delivered to the caller's error context here.
LispObject lisp_start_dialog() {
  CurrentDialog current = dlg_current();
  if (!current.found || current.running) return make_shortnum(0);
  LispObject entry = current.entry;
  GcProtect gp(entry);
  car_ref(entry_running_cell(entry)) = T;
  trace_mark_push(kw_dcl_action, NIL);
  dlg_clear_failure();
  int status = 0;
  ads_start_dialog(current.handle, &status);
  trace_mark_pop();
  dlg_deliver_failure();
  LispObject stack = symbol_value(sym_dlg_info);
  if (consp(stack) && car_ref(stack) == entry) pop_dialog();
  return make_fixnum(status);
}

// (DONE_DIALOG [status]): the dialog's last position, (0 0) when it was
// not running or the host refused.
LispObject lisp_done_dialog(int argc, LispObject* argv) {
  check_argc(argc, 0, 1);
  int status = argc == 1 ? host_int_arg(argv[0]) : 0;
  CurrentDialog current = dlg_current();
  int x = 0, y = 0;
  if (current.found) {
    int code = ads_done_positioned_dialog(current.handle, status, &x, &y);
    if (!current.running || code != RTNORM) x = y = 0;
    pop_dialog();
  }
  LispObject position[] = {make_fixnum(x), make_fixnum(y)};
  GcProtect gp(position[0], position[1]);
  return list_of(2, position);
}

LispObject lisp_term_dialog() {
  if (ads_link_state == 1) ads_term_dialog();
  symbol_value(sym_dlg_info) = NIL;
  return NIL;
}

// ---- tiles ----------------------------------------------------------------------

LispObject lisp_action_tile(LispObject key, LispObject action) {
  host_string_arg(key);
  host_string_arg(action);
  CurrentDialog current = dlg_current();
  // An entry cut short (by Lisp code) has no action list to add to.
  if (!current.found || !consp(entry_actions_cell(current.entry))) return NIL;
  if (ads_action_tile(current.handle, host_chars(key), dlg_tile_callback) != RTNORM) return NIL;
  LispObject entry = current.entry;
  GcProtect gp(entry);
  LispObject pair = cons(key, action);
  LispObject actions = entry_actions_cell(entry);
  car_ref(actions) = cons(pair, car_ref(actions));
  return T;
}

LispObject lisp_mode_tile(LispObject key, LispObject mode) {
  host_string_arg(key);
  short m = host_short_arg(mode);
  CurrentDialog current = dlg_current();
  if (current.found) ads_mode_tile(current.handle, host_chars(key), m);
  return NIL;
}

LispObject lisp_get_attr(LispObject key, LispObject attribute) {
  host_string_arg(key);
  host_string_arg(attribute);
  CurrentDialog current = dlg_current();
  if (current.found && ads_get_attr(current.handle, host_chars(key), host_chars(attribute), host_answer_buffer(),
                                    HOST_ANSWER_SIZE) == RTNORM)
    return host_answer_string();
  return make_string_copy("");
}

LispObject lisp_get_tile(LispObject key) {
  host_string_arg(key);
  CurrentDialog current = dlg_current();
  if (current.found && ads_get_tile(current.handle, host_chars(key), host_answer_buffer(), HOST_ANSWER_SIZE) == RTNORM)
    return host_answer_string();
  return NIL;
}

LispObject lisp_set_tile(LispObject key, LispObject value) {
  host_string_arg(key);
  host_string_arg(value);
  CurrentDialog current = dlg_current();
  if (!current.found) return NIL;
  return ads_set_tile(current.handle, host_chars(key), host_chars(value)) == RTNORM ? value : NIL;
}

LispObject lisp_client_data_tile(LispObject key, LispObject data) {
  host_string_arg(key);
  host_string_arg(data);
  CurrentDialog current = dlg_current();
  if (!current.found) return NIL;
  return ads_client_data_tile(current.handle, host_chars(key), host_chars(data)) == RTNORM ? data : NIL;
}

// (ads_dimensions_tile key): height * 65536 + width, both unsigned 16-bit;
// the 32 bits are kept whole, so a height from 32768 up reads back negative
// and its two halves are still there.
LispObject lisp_dimensions_tile(LispObject key) {
  host_string_arg(key);
  CurrentDialog current = dlg_current();
  if (!current.found) return NIL;
  short width = 0, height = 0;
  if (ads_dimensions_tile(current.handle, host_chars(key), &width, &height) != RTNORM) return NIL;
  std::uint32_t packed = (static_cast<std::uint32_t>(static_cast<std::uint16_t>(height)) << 16) |
                         static_cast<std::uint16_t>(width);
  return make_fixnum(static_cast<std::int32_t>(packed));
}

// ---- lists ----------------------------------------------------------------------

// (START_LIST key [operation [index]]): a new list (3) at item 0 by default.
LispObject lisp_start_list(int argc, LispObject* argv) {
  check_argc(argc, 1, 3);
  LispObject key = host_string_arg(argv[0]);
  short operation = argc >= 2 ? host_short_arg(argv[1]) : 3;
  short index = argc >= 3 ? host_short_arg(argv[2]) : 0;
  CurrentDialog current = dlg_current();
  if (!current.found) return NIL;
  return ads_start_list(current.handle, host_chars(key), operation, index) == RTNORM ? key : NIL;
}

LispObject lisp_add_list(LispObject item) {
  host_string_arg(item);
  if (!dlg_current().found) return NIL;
  return ads_add_list(host_chars(item)) == RTNORM ? item : NIL;
}

LispObject lisp_end_list() {
  if (dlg_current().found) ads_end_list();
  return NIL;
}

// ---- images ---------------------------------------------------------------------

LispObject lisp_start_image(LispObject key) {
  host_string_arg(key);
  CurrentDialog current = dlg_current();
  if (!current.found) return NIL;
  return ads_start_image(current.handle, host_chars(key)) == RTNORM ? key : NIL;
}

// Five integers, checked before the dialog is looked up.
struct ImageBox {
  short v[5];
};
ImageBox image_box(int argc, LispObject* argv, int integers) {
  check_argc(argc, 5, 5);
  ImageBox box{};
  for (int i = 0; i < integers; ++i) box.v[i] = host_short_arg(argv[i]);
  return box;
}

LispObject lisp_vector_image(int argc, LispObject* argv) {
  ImageBox b = image_box(argc, argv, 5);
  if (!dlg_current().found) return NIL;
  return ads_vector_image(b.v[0], b.v[1], b.v[2], b.v[3], b.v[4]) == RTNORM ? argv[4] : NIL;
}

LispObject lisp_fill_image(int argc, LispObject* argv) {
  ImageBox b = image_box(argc, argv, 5);
  if (!dlg_current().found) return NIL;
  return ads_fill_image(b.v[0], b.v[1], b.v[2], b.v[3], b.v[4]) == RTNORM ? argv[4] : NIL;
}

LispObject lisp_slide_image(int argc, LispObject* argv) {
  ImageBox b = image_box(argc, argv, 4);
  LispObject slide = host_string_arg(argv[4]);
  if (!dlg_current().found) return NIL;
  return ads_slide_image(b.v[0], b.v[1], b.v[2], b.v[3], host_chars(slide)) == RTNORM ? slide : NIL;
}

LispObject lisp_end_image() {
  if (dlg_current().found) ads_end_image();
  return NIL;
}

}  // namespace

LISP_SUBR("LOAD_DIALOG", lisp_load_dialog);
LISP_SUBR("UNLOAD_DIALOG", lisp_unload_dialog);
LISP_SUBR("NEW_DIALOG", lisp_new_dialog);
LISP_SUBR("START_DIALOG", lisp_start_dialog);
LISP_SUBR("DONE_DIALOG", lisp_done_dialog);
LISP_SUBR("TERM_DIALOG", lisp_term_dialog);
LISP_SUBR("ACTION_TILE", lisp_action_tile);
LISP_SUBR("MODE_TILE", lisp_mode_tile);
LISP_SUBR("GET_ATTR", lisp_get_attr);
LISP_SUBR("GET_TILE", lisp_get_tile);
LISP_SUBR("SET_TILE", lisp_set_tile);
LISP_SUBR("START_LIST", lisp_start_list);
LISP_SUBR("ADD_LIST", lisp_add_list);
LISP_SUBR("END_LIST", lisp_end_list);
LISP_SUBR("ads_dimensions_tile", lisp_dimensions_tile);
LISP_SUBR("START_IMAGE", lisp_start_image);
LISP_SUBR("VECTOR_IMAGE", lisp_vector_image);
LISP_SUBR("FILL_IMAGE", lisp_fill_image);
LISP_SUBR("SLIDE_IMAGE", lisp_slide_image);
LISP_SUBR("END_IMAGE", lisp_end_image);
LISP_SUBR("CLIENT_DATA_TILE", lisp_client_data_tile);
