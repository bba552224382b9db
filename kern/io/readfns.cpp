// The Lisp functions of the reader: the built-in token conversions, read,
// read-from-string, the token and string helpers, and the functions that
// inspect and change the character syntax.
#include <algorithm>
#include <cstring>
#include <string>

#include "../dm/dms.h"
#include "../src/gcprotect.h"
#include "../fns/lcons.h"
#include "../src/err.h"
#include "../src/hash.h"
#include "../src/inisym.h"
#include "../src/symbol.h"
#include "reader.h"
#include "stream.h"

DEFSSYM(kw_cntrl, ":CNTRL");
DEFSSYM(kw_wspace, ":WSPACE");
DEFSSYM(kw_sesc, ":SESC");
DEFSSYM(kw_mesc, ":MESC");
DEFSSYM(kw_tmacro, ":TMACRO");
DEFSSYM(kw_const, ":CONST");
DEFSSYM(kw_rconst, ":RCONST");
DEFSSYM(kw_ntmacro, ":NTMACRO");
DEFSSYM(kw_start, ":START");
DEFSSYM(kw_end, ":END");
DEFSSYM(kw_preserve_whitespace, ":PRESERVE-WHITESPACE");

namespace {

// ---- token conversion ----------------------------------------------------------

[[noreturn]] void text_error(const char* msg, const char* t, std::int32_t n) {
  lisp_error_text(msg, std::string(t, static_cast<std::size_t>(n)).c_str());
}

inline bool space_p(int c) { return c == ' ' || (c >= 9 && c <= 13); }

// The integer a text denotes in the radix *radix*: an optional sign (with
// white space after it), then digits.  The value must stay within
// 2147483647 before the sign is applied.
std::int32_t integer_of_text(const char* t, std::int32_t n) {
  std::int32_t i = 0;
  bool negative = false;
  if (i < n && (t[i] == '+' || t[i] == '-')) {
    negative = t[i++] == '-';
    while (i < n && space_p(static_cast<unsigned char>(t[i]))) ++i;
  }
  int r = reader_radix();
  std::int64_t v = 0;
  std::int32_t first = i;
  for (; i < n; ++i) {
    int d = reader_digit_value(static_cast<unsigned char>(t[i]));
    if (d >= r) break;
    v = v * r + d;
    if (v > 2147483647) text_error("does not fit in fixnum:", t, n);
  }
  if (i == first) text_error("bad fixnum token:", t, n);
  if (i < n) text_error("does not fit in fixnum:", t, n);
  return static_cast<std::int32_t>(negative ? -v : v);
}

bool nil_text_p(const char* t, std::int32_t n) {
  return n == 3 && (t[0] | 0x20) == 'n' && (t[1] | 0x20) == 'i' && (t[2] | 0x20) == 'l';
}

// The symbol of the scratch text in the current package (interning names
// a new symbol by a copy of the text).
LispObject symbol_of_scratch() {
  const char* t = scratch::data();
  std::int32_t n = scratch::size();
  if (nil_text_p(t, n)) return NIL;
  return intern_text(t, n, current_package, false);
}

LispObject symbol_of_string(LispObject text) {
  if (nil_text_p(string_chars(text), string_length(text))) return NIL;
  return intern_in(text, current_package, false);
}

LispObject lisp_rfixnum(LispObject text) {
  if (text == NIL) return make_fixnum(integer_of_text(scratch::data(), scratch::size()));
  if (!stringp(text)) bad_type("stringp", text);
  return make_fixnum(integer_of_text(string_chars(text), string_length(text)));
}
LISP_SUBR_VAR(sym_rfixnum, lisp_rfixnum);

LispObject lisp_rsymbol(LispObject text) {
  if (text == NIL) return symbol_of_scratch();
  if (!stringp(text)) bad_type("stringp", text);
  return symbol_of_string(text);
}
LISP_SUBR_VAR(sym_rsymbol, lisp_rsymbol);

// ---- reading -------------------------------------------------------------------

inline LispObject arg(int argc, LispObject* argv, int i) { return i < argc ? argv[i] : NIL; }

// (read [stream [eof-error-p [eof-value [recursive-p]]]])
LispObject lisp_read(int argc, LispObject* argv) {
  check_argc(argc, 0, 4);
  LispObject s = input_stream_arg(arg(argc, argv, 0));
  return read_object(s, arg(argc, argv, 1) != NIL, arg(argc, argv, 2), arg(argc, argv, 3) != NIL);
}
LISP_SUBR("read", lisp_read);

// The optional arguments of read-from-string: up to two positional values,
// then the keywords.
struct FromStringArgs {
  bool eof_error_p = false;
  LispObject eof_value = NIL;
  std::int32_t start = 0;
  std::int32_t end = 0x7FFFFFFF;
  bool preserve_whitespace = false;
};

bool from_string_keyword_p(LispObject o) { return o == kw_start || o == kw_end || o == kw_preserve_whitespace; }

std::int32_t bound_arg(int argc, LispObject* argv, int i) {
  if (i >= argc) too_few_arguments();
  return fixnum_arg(argv[i]);
}

FromStringArgs from_string_args(int argc, LispObject* argv) {
  FromStringArgs a;
  int i = 1;
  if (i < argc && !from_string_keyword_p(argv[i])) a.eof_error_p = argv[i++] != NIL;
  if (i < argc && !from_string_keyword_p(argv[i])) a.eof_value = argv[i++];
  while (i < argc) {
    LispObject k = argv[i++];
    if (k == kw_start)
      a.start = bound_arg(argc, argv, i++);
    else if (k == kw_end)
      a.end = bound_arg(argc, argv, i++);
    else if (k == kw_preserve_whitespace)
      a.preserve_whitespace = true;
    else
      lisp_error("bad keyword argument:", k);
  }
  return a;
}

// (read-from-string string [eof-error-p [eof-value]] [:START n] [:END n]
//  [:PRESERVE-WHITESPACE])
LispObject lisp_read_from_string(int argc, LispObject* argv) {
  check_argc(argc, 1, -1);
  if (!stringp(argv[0])) bad_type("stringp", argv[0]);
  FromStringArgs a = from_string_args(argc, argv);
  return read_from_string(argv[0], a.eof_error_p, a.eof_value, a.start, a.end, a.preserve_whitespace);
}
LISP_SUBR("read-from-string", lisp_read_from_string);

// (_read-symbol-token [stream [eof-error-p [eof-value [preserve-whitespace]]]])
// The text of the token at the current position: a string for a symbol
// token, a list of the string for a number token, nil when none starts.
LispObject lisp_read_symbol_token(int argc, LispObject* argv) {
  check_argc(argc, 0, 4);
  LispObject s = input_stream_arg(arg(argc, argv, 0));
  GcProtect gp(s);
  int c = reader_skip_white(s);
  if (c < 0) {
    if (arg(argc, argv, 1) != NIL) lisp_error("EOF on input found, symbol token required");
    return arg(argc, argv, 2);
  }
  // A dispatch character starts an object, not a token.
  int t = char_type(c);
  if (t != CT_CONST && t != CT_RCONST && t != CT_SESC && t != CT_MESC) {
    reader_ungetc(s, c);
    return NIL;
  }
  int cls = scan_token(s, c, arg(argc, argv, 3) != NIL);
  LispObject text = make_string_copy(scratch::data(), scratch::size());
  return cls == TOKEN_SYMBOL ? text : cons(text, NIL);
}
LISP_SUBR("_read-symbol-token", lisp_read_symbol_token);

// (_parse-string stream [delimiter]): the rest of a string, or nil at end
// of input and for an over-long string.
LispObject lisp_parse_string(int argc, LispObject* argv) {
  check_argc(argc, 1, 2);
  LispObject s = input_stream_arg(argv[0]);
  int delimiter = '"';
  if (argc > 1) {
    if (!fixnump(argv[1])) bad_type("fixnump", argv[1]);
    delimiter = fixnum_value(argv[1]);
  }
  GcProtect gp(s);
  return read_string_rest(s, delimiter, false);
}
LISP_SUBR("_parse-string", lisp_parse_string);

LispObject lisp_reader_sexp_start() { return make_fixnum(read_start_position()); }
LISP_SUBR("_lx:reader-sexp-start", lisp_reader_sexp_start);

// ---- character syntax ------------------------------------------------------------

int char_code_arg(LispObject o) {
  if (!shortnump(o) || shortnum_value(o) < 0 || shortnum_value(o) > 255) bad_value("character code:", o);
  return shortnum_value(o);
}

struct TypeName {
  int type;
  LispObject* keyword;
};
// In the order of the type codes, which is also the order of the valid
// keywords in the error message.
const TypeName type_names[] = {
    {CT_CNTRL, &kw_cntrl}, {CT_WSPACE, &kw_wspace}, {CT_SESC, &kw_sesc},   {CT_MESC, &kw_mesc},
    {CT_TMACRO, &kw_tmacro}, {CT_CONST, &kw_const}, {CT_RCONST, &kw_rconst}, {CT_NTMACRO, &kw_ntmacro},
};

LispObject lisp_char_type(LispObject code) {
  int t = char_type(char_code_arg(code));
  for (const TypeName& n : type_names)
    if (n.type == t) return *n.keyword;
  lisp_error("internal: character type unknown:", code);
}
LISP_SUBR("char-type", lisp_char_type);

LispObject lisp_set_char_type(LispObject code, LispObject keyword) {
  int c = char_code_arg(code);
  int i = keyword_arg_check("character type", keyword,
                            {kw_cntrl, kw_wspace, kw_sesc, kw_mesc, kw_tmacro, kw_const, kw_rconst, kw_ntmacro});
  set_char_type(c, type_names[i].type);
  return NIL;
}
LISP_SUBR("set-char-type", lisp_set_char_type);

// (set-macro-character code function [dispatch-p]).  Functions installed
// from Lisp are always called through general apply.
LispObject lisp_set_macro_character(int argc, LispObject* argv) {
  check_argc(argc, 2, 3);
  int c = char_code_arg(argv[0]);
  if (arg(argc, argv, 2) != NIL)
    install_dispatch(c, argv[1], true);
  else
    install_tmacro(c, argv[1], true);
  return NIL;
}
LISP_SUBR("set-macro-character", lisp_set_macro_character);

LispObject lisp_get_macro_character(int argc, LispObject* argv) {
  check_argc(argc, 1, 2);
  int c = char_code_arg(argv[0]);
  return arg(argc, argv, 1) != NIL ? dispatch_function(c) : tmacro_function(c);
}
LISP_SUBR("get-macro-character", lisp_get_macro_character);

}  // namespace

// ---- read-from-string --------------------------------------------------------------

LispObject read_from_string(LispObject string, bool eof_error_p, LispObject eof_value, std::int32_t start,
                            std::int32_t end, bool preserve_whitespace) {
  std::int32_t length = string_length(string);
  auto clamp = [length](std::int32_t v) { return v < 0 ? 0 : v > length ? length : v; };
  end = clamp(end);
  start = std::min(clamp(start), end);
  LispObject s = NIL;
  GcProtect gp(string, eof_value, s);
  s = make_string_input_stream(string, start, end);
  LispObject o = read_object(s, eof_error_p, no_object, preserve_whitespace);
  if (o == no_object) return eof_value;
  GcProtect gp2(o);
  return cons(o, make_fixnum(stream_input_position(s)));
}
