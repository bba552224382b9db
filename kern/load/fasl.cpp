// The compiled-file read macros `_rntm-module` ("#m") and `_rntm-fasl-m2`
// ("#y").  A module body is collected whole (code, then closing and key)
// before the module is made, so a cut-off or lying body ends in a format
// error without the module area ever being asked for its length.
#include "fasl.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "../dm/dms.h"
#include "../fns/llist.h"
#include "../fns/lvector.h"
#include "../fns/module.h"
#include "../fns/xsubr.h"
#include "../io/reader.h"
#include "../io/stream.h"
#include "../src/err.h"
#include "../src/eval.h"
#include "../src/gcprotect.h"
#include "../src/inisym.h"
#include "../src/symbol.h"
#include "rawread.h"

DEFSSYM(sym_rntm_module, "_rntm-module");
DEFSSYM(sym_rntm_fasl_m2, "_rntm-fasl-m2");

namespace {

// The byte that opens and closes a module's code.
constexpr int BODY_MARK = '$';

[[noreturn]] void bad_format(const char* detail) { lisp_error_text(BAD_FASL_MESSAGE, detail); }

// The literal designation: a count of nil literals, or a vector whose
// elements are the literals (values stays nil for a count).
std::int32_t read_literal_designation(LispObject s, LispObject& values) {
  LispObject d = read_top(s, true);
  if (fixnump(d) && fixnum_value(d) >= 0) return fixnum_value(d);
  if (!vectorp(d)) bad_format("bad literal vector");
  values = d;
  return vector_length(d);
}

// The code as it is stored: n bytes, then "$", or a key length k, k key
// bytes and "$", in which case the code is unscrambled with the key.
void read_code(LispObject s, std::int32_t n, std::vector<std::uint8_t>& code) {
  if (read_raw_bytes(s, n, code) < n) bad_format("module body is too short");
  const int k = stream_read_byte(s);
  if (k < 0) bad_format("module body is too short");
  if (k == BODY_MARK) return;
  std::vector<std::uint8_t> key;
  if (read_raw_bytes(s, k, key) < k || stream_read_byte(s) != BODY_MARK) bad_format("module body last char isn't $");
  scramble_code(code.data(), code.size(), key.data(), key.size());
}

// The new module over the collected code; literals from values when that
// is a vector, else nil.
LispObject build_module(const std::vector<std::uint8_t>& code, std::int32_t lit_count, LispObject values) {
  GcProtect gp(values);
  LispObject m = make_module(static_cast<std::int64_t>(code.size()), lit_count, false);
  std::memcpy(module_code(m), code.data(), code.size());
  if (values != NIL) {
    LispObject* slots = module_literals(m);
    for (std::int32_t i = 0; i < lit_count; ++i) slots[i] = vector_elt(values, i);
  }
  return m;
}

// The code length argument: a fixnum of at least 1.
std::int32_t code_length_arg(LispObject n) {
  std::int32_t length = fixnum_arg(n);
  if (length < 1) bad_format("non-positive module code size");
  return length;
}

// (_rntm-module stream sub-character code-length [literal-count])
LispObject lisp_rntm_module(int argc, LispObject* argv) {
  check_argc(argc, 3, 4);
  LispObject s = input_stream_arg(argv[0]);
  fixnum_arg(argv[1]);
  std::int32_t n = code_length_arg(argv[2]);
  std::int32_t lit_count = argc > 3 && argv[3] != NIL ? count_arg(argv[3]) : -1;
  GcProtect gp(s);
  return read_module_body(s, n, lit_count);
}
LISP_SUBR_VAR(sym_rntm_module, lisp_rntm_module);

// (_rntm-fasl-m2 stream sub-character [number])
LispObject lisp_rntm_fasl_m2(int argc, LispObject* argv) {
  check_argc(argc, 2, 3);
  LispObject s = input_stream_arg(argv[0]);
  fixnum_arg(argv[1]);
  std::int32_t d = argc > 2 && argv[2] != NIL ? fixnum_arg(argv[2]) : 0;
  GcProtect gp(s);
  return read_compiled_unit(s, d);
}
LISP_SUBR_VAR(sym_rntm_fasl_m2, lisp_rntm_fasl_m2);

// One compiled-unit object: it must be a module.
LispObject read_unit_module(LispObject s) {
  LispObject m = read_top(s, true);
  if (!modulep(m)) bad_format("module assumed while fasl");
  return m;
}

void install_fasl_syntax() {
  for (int c : {'m', 'M'}) install_dispatch(c, symbol_value(sym_rntm_module));
  for (int c : {'y', 'Y'}) install_dispatch(c, symbol_value(sym_rntm_fasl_m2));
}
INIT_HOOK(1, install_fasl_syntax);

}  // namespace

// The walk over the key repeats after key_length bytes, so the combined
// key characters of one period are worked out once and applied as a mask.
void scramble_code(std::uint8_t* code, std::size_t size, const std::uint8_t* key, std::size_t key_size) {
  const std::size_t key_length = key_size == 0 ? 0 : strnlen(reinterpret_cast<const char*>(key), key_size);
  if (key_length == 0) return;
  const std::size_t period = key_length;
  std::vector<std::uint8_t> mask(period);
  for (std::size_t j = 0; j < period; ++j) {
    const std::uint8_t previous = key[j], current = key[(j + 1) % period];
    mask[j] = static_cast<std::uint8_t>(current ^ previous);
  }
  for (std::size_t i = 0; i < size;) {
    const std::size_t run = std::min(period, size - i);
    for (std::size_t j = 0; j < run; ++j) code[i + j] ^= mask[j];
    i += run;
  }
}

LispObject read_module_body(LispObject s, std::int32_t n, std::int32_t lit_count) {
  GcProtect gp(s);
  LispObject values = NIL;
  GcProtect gp_values(values);
  if (lit_count < 0) lit_count = read_literal_designation(s, values);
  if (reader_skip_white(s) != BODY_MARK) bad_format("module body first char isn't $");
  std::vector<std::uint8_t> code;
  read_code(s, n, code);
  return build_module(code, lit_count, values);
}

void read_unit_modules(LispObject s, LispObject& init, LispObject& main) {
  GcProtect gp(s);
  init = read_unit_module(s);
  main = read_unit_module(s);
}

LispObject read_compiled_unit(LispObject s, std::int32_t d) {
  LispObject init = NIL, main = NIL, fn = NIL, v = NIL;
  GcProtect gp(s, init, main, fn, v);
  read_unit_modules(s, init, main);
  fn = make_xsubr(main, 0);
  if (d == 0) {
    v = make_xsubr(init, 0);
    v = apply(v, 0, nullptr);
  } else {
    v = init;
  }
  return apply(fn, 1, &v);
}
