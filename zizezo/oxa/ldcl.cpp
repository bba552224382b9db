// The stack of open dialogs and the encoding of dialog handles.
#include "zizezo/oxa/ldcl.h"

#include "kern/src/cons.h"
#include "kern/src/err.h"
#include "kern/src/inisym.h"
#include "kern/src/lnode.h"
#include "kern/src/symbol.h"

DEFSSYM(sym_dlg_info, "_%ads-dlg-info%");
DEFSSYM(sym_dlg_cb_hook, "_%ads-dlg-cb-hook%");
DEFSSYM(sym_dlg_handle, "_%ads-dlg-handle%");
DEFSSYM(kw_dcl_action, ":DCL-ACTION");

const char* const LDCL_SOURCE = "ZIZEZO\\OXA\\LDCL";

namespace {

// The lines the stack's assertions report.
constexpr int STACK_LINE = 141;
constexpr int ENTRY_REST_LINE = 147;
constexpr int HANDLE_WORD_LINE = 153;
constexpr int HANDLE_TAG_LINE = 154;

}  // namespace

// The even handle h is kept as the integer whose word is h | 1, that is
// the value h / 2 (h read as signed): every 32-bit handle fits.
LispObject dlg_encode(ads_hdlg handle, const char* assertion, int line) {
  if ((handle & 1u) != 0) assert_failed(assertion, LDCL_SOURCE, line);
  return make_shortnum(static_cast<std::int32_t>(handle) >> 1);
}

// Also a boxed integer that Lisp code stored decodes by the same rule.
ads_hdlg dlg_decode(LispObject encoded) { return static_cast<ads_hdlg>(fixnum_value(encoded)) << 1; }

CurrentDialog dlg_current() {
  CurrentDialog current;
  LispObject stack = symbol_value(sym_dlg_info);
  if (stack == NIL) return current;
  if (!consp(stack)) assert_failed("consp(hdlg)", LDCL_SOURCE, STACK_LINE);
  LispObject entry = car_ref(stack);
  if (!consp(entry)) return current;
  if (!consp(cdr_ref(entry))) assert_failed("consp(cdr_ref(hdlg))", LDCL_SOURCE, ENTRY_REST_LINE);
  LispObject pair = car_ref(entry);
  if (!consp(pair)) return current;
  if (!fixnump(car_ref(pair))) assert_failed("fixnump(car_ref(hdlg))", LDCL_SOURCE, HANDLE_WORD_LINE);
  if (!fixnump(cdr_ref(pair))) assert_failed("fixnump(cdr_ref(hdlg))", LDCL_SOURCE, HANDLE_TAG_LINE);
  current.found = true;
  current.handle = dlg_decode(car_ref(pair));
  current.running = car_ref(cdr_ref(entry)) != NIL;
  current.entry = entry;
  return current;
}
