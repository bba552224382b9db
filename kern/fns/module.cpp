// Code modules: the module type (marking the literals, releasing the
// body), the initialiser with its one collection on exhaustion, and the
// Lisp functions that build and inspect modules.  Byte code comes from
// files and programs: every offset and size is range-checked against the
// module's own body before a byte is read or written.
#include "module.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "../dm/dms.h"
#include "../dm/dmseg.h"
#include "../dm/gc.h"
#include "../src/err.h"
#include "../src/inisym.h"
#include "lcons.h"
#include "llist.h"
#include "lvector.h"

namespace {

LispObject sym_module_type = NIL;  // filled when the type registry is linked

constexpr std::int64_t MAX_LITERALS = 65535;

// The literals are the module's roots, marked from the last slot to the first.
void mark_module(LispObject m) {
  set_mark(m);
  LispObject* lits = module_literals(m);
  for (std::int32_t i = module_of(m)->lit_count - 1; i >= 0; --i) mark(lits[i]);
}

int free_module(LispObject m) {
  Module* mod = module_of(m);
  if (mod->body != 0) bytecode_area.free(mod->body);
  mod->body = 0;
  mod->body_length = 0;
  mod->lit_count = 0;
  return 1;
}

// A count or size in an error message: a number where a fixnum holds it,
// its decimal digits otherwise.
[[noreturn]] void error_with_count(const char* msg, std::int64_t n) {
  if (n >= INT32_MIN && n <= INT32_MAX) lisp_error(msg, make_fixnum(static_cast<std::int32_t>(n)));
  lisp_error_text(msg, std::to_string(n).c_str());
}

}  // namespace

TypeDescriptor module_type(&sym_module_type, "module", mark_module, type_of_registered, nullptr, nullptr,
                           free_module, 0);
FixedPool module_pool(20, &module_type, 90, 90);

// The node is an empty module until its body is in place, so a collection
// on the way, or an error, leaves nothing the collector cannot walk.
void init_module(LispObject m, std::int64_t code_length, std::int64_t lit_count, bool sis) {
  Module* mod = module_of(m);
  mod->body = 0;
  mod->body_length = 0;
  mod->lit_count = 0;
  mod->sis = 0;
  if (lit_count < 0 || lit_count > MAX_LITERALS) error_with_count("module lit vector too large:", lit_count);
  if (code_length < 0)
    bad_value("non-negative:", make_fixnum(static_cast<std::int32_t>(std::max<std::int64_t>(code_length, INT32_MIN))));
  const std::int64_t size = code_length + 4 * lit_count;
  // The body length is a 32-bit count: a larger body cannot be described.
  if (size > INT32_MAX) error_with_count("no memory for module body:", size);
  std::uint32_t body = bytecode_area.allocate(static_cast<std::size_t>(size));
  if (body == 0) {
    GcProtect gp(m);
    collect("module body");
    body = bytecode_area.allocate(static_cast<std::size_t>(size));
    if (body == 0) error_with_count("no memory for module body:", size);
  }
  std::memset(cage::ptr(body), 0, static_cast<std::size_t>(size));
  mod = module_of(m);
  mod->body = body;
  mod->body_length = static_cast<std::int32_t>(size);
  mod->lit_count = static_cast<std::uint16_t>(lit_count);
  mod->sis = sis ? 1 : 0;
}

LispObject make_module(std::int64_t code_length, std::int64_t lit_count, bool sis) {
  // Nothing can collect before init_module has made the node an empty module.
  LispObject m = module_pool.alloc();
  GcProtect gp(m);
  init_module(m, code_length, lit_count, sis);
  return m;
}

LispObject module_arg(LispObject o) {
  if (!modulep(o)) bad_type("modulep", o);
  return o;
}

namespace {

// ---- checks --------------------------------------------------------------------

// The literal index i of m: 0 <= i < literal count.
std::int32_t lit_index_arg(LispObject m, LispObject i) {
  std::int32_t k = fixnum_arg(i);
  if (k < 0 || k >= module_of(m)->lit_count) lisp_error("module lit index out of range:", i);
  return k;
}

// The code index i of m with width bytes behind it inside the code.
std::int32_t code_index_arg(LispObject m, LispObject i, std::int32_t width) {
  std::int32_t k = fixnum_arg(i);
  if (k < 0 || std::int64_t(k) + width > module_code_length(m)) lisp_error("module code byte index out of range:", i);
  return k;
}

// An optional argument: absent and nil are the same.
LispObject optional(int argc, LispObject* argv, int i) { return argc > i ? argv[i] : NIL; }

// ---- building ------------------------------------------------------------------

// `module` and `sis-module`: code bytes from a string, literals from a
// list or a vector.  The string's characters are read only once the
// module exists: the collection its allocation may run can move them.
LispObject module_from_string(int argc, LispObject* argv, bool sis) {
  check_argc(argc, 2, 4);
  LispObject code = argv[0], lits = argv[1];
  if (!stringp(code)) bad_type("stringp", code);
  std::int32_t count;
  if (vectorp(lits)) {
    count = vector_length(lits);
  } else if (listp(lits)) {
    count = list_length(lits);
  } else {
    bad_type("vectorp", lits);
  }
  const std::int32_t string_len = string_length(code);
  LispObject start_arg = optional(argc, argv, 2), length_arg = optional(argc, argv, 3);
  std::int32_t start = start_arg == NIL ? 0 : count_arg(start_arg);
  if (start > string_len) lisp_error("code start index is too large:", start_arg);
  std::int32_t length = string_len - start;
  if (length_arg != NIL) length = std::min(count_arg(length_arg), length);

  GcProtect gp(code, lits);
  LispObject m = make_module(length, count, sis);
  std::memcpy(module_code(m), string_chars(code) + start, static_cast<std::size_t>(length));
  LispObject* slots = module_literals(m);
  if (vectorp(lits)) {
    for (std::int32_t i = 0; i < count; ++i) slots[i] = vector_elt(lits, i);
  } else {
    for (std::int32_t i = 0; i < count; ++i, lits = cdr_ref(lits)) slots[i] = car_ref(lits);
  }
  return m;
}

// ---- the Lisp library ------------------------------------------------------------

LispObject lisp_modulep(LispObject o) { return lisp_bool(modulep(o)); }
LispObject lisp_module_sis_p(LispObject o) { return lisp_bool(sis_module_p(o)); }

LispObject lisp_make_module(int argc, LispObject* argv) {
  check_argc(argc, 2, 3);
  std::int32_t code_length = count_arg(argv[0]);
  std::int32_t lit_count = count_arg(argv[1]);
  return make_module(code_length, lit_count, optional(argc, argv, 2) != NIL);
}

LispObject lisp_module(int argc, LispObject* argv) { return module_from_string(argc, argv, false); }
LispObject lisp_sis_module(int argc, LispObject* argv) { return module_from_string(argc, argv, true); }

// Every argument is checked before the new module is made; offsets and
// literal numbers inside the copied code stay as they were.
LispObject lisp_module_append(int argc, LispObject* argv) {
  check_argc(argc, 1, -1);
  std::int64_t code_total = 0, lit_total = 0;
  for (int i = 0; i < argc; ++i) {
    module_arg(argv[i]);
    if (module_of(argv[i])->sis != 0) bad_value("non sis-p module:", argv[i]);
    code_total += module_code_length(argv[i]);
    lit_total += module_of(argv[i])->lit_count;
  }
  LispObject m = make_module(code_total, lit_total, false);
  LispObject* lits = module_literals(m);
  std::uint8_t* code = module_code(m);
  for (int i = 0; i < argc; ++i) {
    const std::int32_t n = module_of(argv[i])->lit_count, len = module_code_length(argv[i]);
    std::memcpy(lits, module_literals(argv[i]), sizeof(LispObject) * static_cast<std::size_t>(n));
    std::memcpy(code, module_code(argv[i]), static_cast<std::size_t>(len));
    lits += n;
    code += len;
  }
  return m;
}

LispObject lisp_module_length(LispObject m) { return make_fixnum(module_of(module_arg(m))->body_length); }
LispObject lisp_module_lit_length(LispObject m) { return make_fixnum(module_of(module_arg(m))->lit_count); }
LispObject lisp_module_code_length(LispObject m) { return make_fixnum(module_code_length(module_arg(m))); }

LispObject lisp_module_lit_vector(LispObject m) {
  module_arg(m);
  GcProtect gp(m);
  const std::int32_t n = module_of(m)->lit_count;
  LispObject v = make_vector(n);
  for (std::int32_t i = 0; i < n; ++i) vector_elt(v, i) = module_literals(m)[i];
  return v;
}

LispObject lisp_module_lit_elt(LispObject m, LispObject i) {
  module_arg(m);
  return module_literals(m)[lit_index_arg(m, i)];
}

// The setters take the value before the index.
LispObject lisp_module_lit_elt_set(LispObject m, LispObject x, LispObject i) {
  module_arg(m);
  return module_literals(m)[lit_index_arg(m, i)] = x;
}

LispObject lisp_module_code_string(int argc, LispObject* argv) {
  check_argc(argc, 1, 3);
  LispObject m = module_arg(argv[0]);
  LispObject start_arg = optional(argc, argv, 1), length_arg = optional(argc, argv, 2);
  const std::int32_t code_length = module_code_length(m);
  std::int32_t start = 0;
  if (start_arg != NIL) {
    start = fixnum_arg(start_arg);
    if (start < 0 || start >= code_length) lisp_error("module code byte index out of range:", start_arg);
  }
  std::int32_t length = code_length - start;
  if (length_arg != NIL) length = std::min(count_arg(length_arg), length);
  GcProtect gp(m);
  LispObject s = make_dynamic_string(length);
  if (length > 0) std::memcpy(string_chars(s), module_code(m) + start, static_cast<std::size_t>(length));
  return s;
}

LispObject lisp_module_code_byte(LispObject m, LispObject i) {
  module_arg(m);
  return make_fixnum(module_code(m)[code_index_arg(m, i, 1)]);
}

LispObject lisp_module_code_byte_set(LispObject m, LispObject x, LispObject i) {
  module_arg(m);
  std::uint8_t b = static_cast<std::uint8_t>(fixnum_arg(x));
  module_code(m)[code_index_arg(m, i, 1)] = b;
  return make_fixnum(b);
}

// Multi-byte values in code are little-endian, whatever the host's order.
std::uint32_t read_le(const std::uint8_t* p, int width) {
  std::uint32_t v = 0;
  for (int k = width - 1; k >= 0; --k) v = v << 8 | p[k];
  return v;
}

void write_le(std::uint8_t* p, std::uint32_t v, int width) {
  for (int k = 0; k < width; ++k, v >>= 8) p[k] = static_cast<std::uint8_t>(v);
}

LispObject lisp_module_code_word(LispObject m, LispObject i) {
  module_arg(m);
  return make_fixnum(static_cast<std::int32_t>(read_le(module_code(m) + code_index_arg(m, i, 2), 2)));
}

LispObject lisp_module_code_word_set(LispObject m, LispObject x, LispObject i) {
  module_arg(m);
  std::uint32_t w = static_cast<std::uint32_t>(fixnum_arg(x)) & 0xFFFFu;
  write_le(module_code(m) + code_index_arg(m, i, 2), w, 2);
  return make_fixnum(static_cast<std::int32_t>(w));
}

LispObject lisp_module_code_dword(LispObject m, LispObject i) {
  module_arg(m);
  return make_fixnum(static_cast<std::int32_t>(read_le(module_code(m) + code_index_arg(m, i, 4), 4)));
}

LispObject lisp_module_code_dword_set(LispObject m, LispObject x, LispObject i) {
  module_arg(m);
  std::int32_t v = fixnum_arg(x);
  write_le(module_code(m) + code_index_arg(m, i, 4), static_cast<std::uint32_t>(v), 4);
  return x;
}

}  // namespace

LISP_SUBR("modulep", lisp_modulep);
LISP_SUBR("make-module", lisp_make_module);
LISP_SUBR("module", lisp_module);
LISP_SUBR("sis-module", lisp_sis_module);
LISP_SUBR("module-append", lisp_module_append);
LISP_SUBR("module-sis-p", lisp_module_sis_p);
LISP_SUBR("module-length", lisp_module_length);
LISP_SUBR("module-lit-length", lisp_module_lit_length);
LISP_SUBR("module-code-length", lisp_module_code_length);
LISP_SUBR("module-lit-vector", lisp_module_lit_vector);
LISP_SUBR("module-lit-elt", lisp_module_lit_elt);
LISP_SUBR("module-lit-elt<-", lisp_module_lit_elt_set);
LISP_SUBR("module-code-string", lisp_module_code_string);
LISP_SUBR("module-code-byte", lisp_module_code_byte);
LISP_SUBR("module-code-byte<-", lisp_module_code_byte_set);
LISP_SUBR("module-code-word", lisp_module_code_word);
LISP_SUBR("module-code-word<-", lisp_module_code_word_set);
LISP_SUBR("module-code-dword", lisp_module_code_dword);
LISP_SUBR("module-code-dword<-", lisp_module_code_dword_set);
