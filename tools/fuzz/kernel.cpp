// Start-up shared by the fuzz targets.
#include "tools/fuzz/kernel.h"

#include "kern/dm/gc.h"
#include "kern/fns/xsubr.h"
#include "kern/io/reader.h"
#include "kern/io/stream.h"
#include "kern/load/fasl.h"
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

// Stands in for the unit read macro: both modules read and given their
// compiled functions, nothing run.
LispObject read_unit_without_running(int argc, LispObject* argv) {
  check_argc(argc, 2, 3);
  LispObject s = input_stream_arg(argv[0]);
  LispObject init = NIL, main = NIL;
  GcProtect gp(s, init, main);
  read_unit_modules(s, init, main);
  make_xsubr(init, 0);
  make_xsubr(main, 0);
  return main;
}
LISP_SUBR("_fuzz-read-unit", read_unit_without_running);

}  // namespace

LispObject last_fuzz_error() { return last_error; }
void clear_last_fuzz_error() { last_error = NIL; }

void start_fuzz_kernel() {
  if (kernel_startup_state == 2) return;
  kernel_start();
  symbol_value(sym_sys_error_hook) = symbol_value(find_oxa("_fuzz-quiet-error-hook"));
  symbol_value(sym_kbd_break_hook) = NIL;
  LispObject unit = symbol_value(find_oxa("_fuzz-read-unit"));
  install_dispatch('y', unit);
  install_dispatch('Y', unit);
}
