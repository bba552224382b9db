// Ipoints: two signed 16-bit coordinates packed in one integer, the
// horizontal one in the low half and the vertical one in the high half.
#include "../src/err.h"
#include "../src/inisym.h"
#include "lreal.h"

namespace {

std::int32_t ipoint_arg(LispObject o) {
  if (!fixnump(o)) bad_type("ipointp", o);
  return fixnum_value(o);
}

std::int32_t horizontal(std::int32_t p) { return static_cast<std::int16_t>(p & 0xFFFF); }
std::int32_t vertical(std::int32_t p) { return p >> 16; }

// Each component is cut to 16 bits by itself, so a component that wraps
// never carries into the other.
LispObject pack(std::int32_t h, std::int32_t v) {
  return make_fixnum(wrap_int((static_cast<std::uint32_t>(v) << 16) | (static_cast<std::uint32_t>(h) & 0xFFFFu)));
}

LispObject lisp_ipoint_h(LispObject p) { return make_fixnum(horizontal(ipoint_arg(p))); }
LispObject lisp_ipoint_v(LispObject p) { return make_fixnum(vertical(ipoint_arg(p))); }

LispObject lisp_make_ipoint(LispObject h, LispObject v) {
  if (!fixnump(h)) bad_type("fixnump", h);
  if (!fixnump(v)) bad_type("fixnump", v);
  return pack(fixnum_value(h), fixnum_value(v));
}

LispObject lisp_add_ipoints(LispObject a, LispObject b) {
  std::int32_t p = ipoint_arg(a), q = ipoint_arg(b);
  return pack(horizontal(p) + horizontal(q), vertical(p) + vertical(q));
}

LispObject lisp_subtract_ipoints(LispObject a, LispObject b) {
  std::int32_t p = ipoint_arg(a), q = ipoint_arg(b);
  return pack(horizontal(p) - horizontal(q), vertical(p) - vertical(q));
}

}  // namespace

LISP_SUBR("ipoint-h", lisp_ipoint_h);
LISP_SUBR("ipoint-v", lisp_ipoint_v);
LISP_SUBR("make-ipoint", lisp_make_ipoint);
LISP_SUBR("add-ipoints", lisp_add_ipoints);
LISP_SUBR("subtract-ipoints", lisp_subtract_ipoints);
