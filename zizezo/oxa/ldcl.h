// The open dialogs: the stack in `_%ads-dlg-info%`, the encoding of the
// host's dialog handles as integers, and the callbacks the host runs while
// a dialog is shown.
//
// A dialog entry is the list (HANDLE-PAIR RUNNING ACTIONS DEFAULT NAME):
// the pair (encoded handle . 1), T once START_DIALOG has run it, the
// (key . action) pairs ACTION_TILE added (newest first), the default
// action (nil for none) and the dialog's name.  The newest entry is first.
#pragma once
#include "kern/src/lobject.h"
#include "zizezo/ads.h"

extern LispObject sym_dlg_info;     // _%ads-dlg-info%
extern LispObject sym_dlg_cb_hook;  // _%ads-dlg-cb-hook%
extern LispObject sym_dlg_handle;   // _%ads-dlg-handle%
extern LispObject kw_dcl_action;    // :DCL-ACTION

// The source the dialog assertions name.
extern const char* const LDCL_SOURCE;

// A host handle as a Lisp integer: the word with the low bit set, which
// is an immediate integer.  The handle must be even; an odd one fails the
// assertion expression given, at line.
LispObject dlg_encode(ads_hdlg handle, const char* assertion, int line);
ads_hdlg dlg_decode(LispObject encoded);

// The current dialog (the first entry), with the stack's structure
// checked by assertions.  found is false when no dialog is open.
struct CurrentDialog {
  bool found = false;
  ads_hdlg handle = 0;
  bool running = false;
  LispObject entry = NIL;
};
CurrentDialog dlg_current();

// The two callbacks the host is given: the dialog's default one and the
// one for a tile with an action.  Each runs the callback manager on a
// fresh context chain, so that no error, throw or exit leaves through the
// host's frames; a failure terminates every dialog and is remembered.
void dlg_default_callback(ads_callback_packet* packet);
void dlg_tile_callback(ads_callback_packet* packet);

// START_DIALOG's side of a failed callback: cleared before the host runs
// the dialog; after it returns, dlg_deliver_failure jumps to the caller's
// innermost error context (or carries an exit on) when a callback failed.
void dlg_clear_failure();
void dlg_deliver_failure();
