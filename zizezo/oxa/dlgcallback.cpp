// The callbacks of a running dialog.  The host calls them from inside
// ads_start_dialog, while START_DIALOG's caller is still on every stack:
// each runs the callback manager on a fresh context chain, so that an
// error, a throw or an exit in Lisp ends at this boundary instead of
// unwinding through the host's frames.  A failure terminates the dialogs;
// START_DIALOG delivers it once the host has returned.
//
// The packet, the failure flag and a caught exit are process-wide: the
// host runs one callback at a time, on the thread inside ads_start_dialog.
#include <exception>

#include "kern/dm/dms.h"
#include "kern/fns/llist.h"
#include "kern/src/bind.h"
#include "kern/src/cntx.h"
#include "kern/src/err.h"
#include "kern/src/eval.h"
#include "kern/src/symbol.h"
#include "zizezo/oxa/adsstatus.h"
#include "zizezo/oxa/ldcl.h"

namespace {

constexpr int PACKET_HANDLE_LINE = 356;
constexpr int KEY_ANSWER_LINE = 347;

const ads_callback_packet* current_packet = nullptr;
bool callback_failed = false;
// An exit (or any other exception) that a callback started, carried on by
// START_DIALOG.
std::exception_ptr pending_exit;

LispObject packet_string(const char* text) { return make_string_copy(text ? text : ""); }

// (key value client-data reason x y)
LispObject packet_list(const ads_callback_packet* packet) {
  int rc = ads_get_attr_string(packet->tile, "key", host_answer_buffer(), HOST_ANSWER_SIZE);
  if (rc != RTNORM) assert_failed("rc == RTNORM", LDCL_SOURCE, KEY_ANSWER_LINE);
  ListBuilder items;
  items.add(host_answer_string());
  items.add(packet_string(packet->value));
  items.add(packet_string(packet->client_data));
  items.add(make_fixnum(packet->reason));
  items.add(make_fixnum(packet->x));
  items.add(make_fixnum(packet->y));
  return items.finish();
}

void end_dialogs() {
  ads_term_dialog();
  symbol_value(sym_dlg_info) = NIL;
}

// Runs inside the fresh chain: the manager, as native code calls Lisp
// hooks (the caller's lexical environment, the argument registers kept).
void run_manager(bool tile) {
  LispObject manager = symbol_value(sym_dlg_cb_hook);
  if (manager == NIL) {
    ads_prompt("DCL callback manager not defined in Fesk");
    end_dialogs();
    return;
  }
  LispObject packet = packet_list(current_packet);
  GcProtect gp(manager, packet);
  symbol_value(sym_dlg_handle) =
      dlg_encode(current_packet->dialog, "(long(cpkt->dialog)&01) == 0", PACKET_HANDLE_LINE);
  BindScope scope;
  bind(sym_global_lexical_env, env_chain);
  save_registers();
  call(manager, packet, lisp_bool(tile));
  restore_registers();
}

void fail() {
  callback_failed = true;
  end_dialogs();
}

void run_callback(ads_callback_packet* packet, bool tile) {
  const ads_callback_packet* outer = current_packet;
  current_packet = packet;
  try {
    bool finished = false;
    run_in_fresh_chain(
        [&]() -> LispObject {
          run_manager(tile);
          finished = true;
          return NIL;
        },
        NIL);
    if (!finished) fail();
  } catch (...) {
    if (!pending_exit) pending_exit = std::current_exception();
    fail();
  }
  current_packet = outer;
}

}  // namespace

void dlg_default_callback(ads_callback_packet* packet) { run_callback(packet, false); }
void dlg_tile_callback(ads_callback_packet* packet) { run_callback(packet, true); }

void dlg_clear_failure() { callback_failed = false; }

void dlg_deliver_failure() {
  if (pending_exit) {
    std::exception_ptr exit = pending_exit;
    pending_exit = nullptr;
    callback_failed = false;
    std::rethrow_exception(exit);
  }
  if (!callback_failed) return;
  callback_failed = false;
  jump_to_error_context();
}
