// Start-up shared by the fuzz targets.
#include "tools/fuzz/kernel.h"

#include "kern/dm/gc.h"
#include "kern/src/err.h"
#include "kern/src/hash.h"
#include "kern/src/inisym.h"
#include "kern/src/symbol.h"

namespace {

LispObject last_error = NIL;
GC_PROTECT_STATIC(last_error);

LispObject quiet_hook(int argc, LispObject* argv) {
  last_error = argc > 0 ? argv[0] : NIL;
  return NIL;
}
LISP_SUBR("_fuzz-quiet-error-hook", quiet_hook);

}  // namespace

LispObject last_fuzz_error() { return last_error; }
void clear_last_fuzz_error() { last_error = NIL; }

void start_fuzz_kernel() {
  if (kernel_startup_state == 2) return;
  kernel_start();
  symbol_value(sym_sys_error_hook) = symbol_value(find_oxa("_fuzz-quiet-error-hook"));
  symbol_value(sym_kbd_break_hook) = NIL;
}
