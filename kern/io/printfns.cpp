// The Lisp printing functions: prin1, princ, print and the to-string
// variants.
#include "../src/gcprotect.h"
#include "../src/err.h"
#include "../src/inisym.h"
#include "print.h"
#include "stream.h"

namespace {

// (object [stream]): the designator is resolved by the printer.
using TopLevelPrint = void (*)(LispObject, LispObject);

LispObject print_with(TopLevelPrint f, int argc, LispObject* argv) {
  check_argc(argc, 1, 2);
  f(argv[0], argc > 1 ? argv[1] : NIL);
  return argv[0];
}

LispObject lisp_prin1(int argc, LispObject* argv) { return print_with(prin1, argc, argv); }
LispObject lisp_princ(int argc, LispObject* argv) { return print_with(princ, argc, argv); }
LispObject lisp_print(int argc, LispObject* argv) { return print_with(print, argc, argv); }

// A new string output stream of 1000 bytes, its contents as a new string.
// The stream is nobody else's, so its buffer doubles when it fills.
LispObject print_to_new_string(TopLevelPrint f, LispObject o) {
  GcProtect gp(o);
  LispObject s = make_string_output_stream(1000, StringGrowth::Doubling);
  GcProtect gs(s);
  f(o, s);
  return get_output_stream_string(s);
}

LispObject lisp_prin1_to_string(LispObject o) { return print_to_new_string(prin1, o); }
LispObject lisp_princ_to_string(LispObject o) { return print_to_new_string(princ, o); }

}  // namespace

LISP_SUBR("prin1", lisp_prin1);
LISP_SUBR("princ", lisp_princ);
LISP_SUBR("print", lisp_print);
LISP_SUBR("prin1-to-string", lisp_prin1_to_string);
LISP_SUBR("princ-to-string", lisp_princ_to_string);
