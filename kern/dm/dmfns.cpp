// Lisp functions of mixed and string memory.
#include "../fns/lcons.h"
#include "../src/err.h"
#include "../src/inisym.h"
#include "dms.h"
#include "../src/gcprotect.h"

namespace {

// (_scompact): compacts string memory; answers (pages-released . most-dynamic-strings),
// with nil for the pages when no work array could be had.
LispObject lisp_scompact() {
  int released = string_compact(true);
  LispObject pages = released < 0 ? NIL : make_fixnum(released);
  GcProtect gp(pages);
  LispObject most = make_fixnum(string_memory_stats().max_dynamic);
  return cons(pages, most);
}
LISP_SUBR("_scompact", lisp_scompact);

LispObject lisp_sstringp(LispObject o) { return lisp_bool(stringp(o) && static_string_p(o)); }
LISP_SUBR("_sstringp", lisp_sstringp);

LispObject lisp_dstringp(LispObject o) { return lisp_bool(stringp(o) && !static_string_p(o)); }
LISP_SUBR("_dstringp", lisp_dstringp);

LispObject lisp_lstringp(LispObject o) { return lisp_bool(stringp(o) && long_string_p(o)); }
LISP_SUBR("_lstringp", lisp_lstringp);

// The body size that fills the pages a body of n bytes needs.
LispObject lisp_string_full_page_size(LispObject n) {
  std::int64_t bytes = ((std::int64_t(fixnum_arg(n)) + 1041) & ~std::int64_t(1023)) - 18;
  return make_fixnum(static_cast<std::int32_t>(bytes));
}
LISP_SUBR("_string-full-page-size", lisp_string_full_page_size);

}  // namespace
