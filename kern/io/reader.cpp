// The reader: the character-type table, the macro tables and read hooks,
// character input, the token scanner and classification, the built-in
// token conversions and the top-level and nested reads.
//
// All reader state is process-wide: one read at a time.  Read-macro
// functions may read from the stream themselves with nested reads; every
// token is finished and converted before a macro function runs, so the
// scratch string builder is free again by then.
#include "reader.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "../dm/dmnew.h"
#include "../dm/dms.h"
#include "../dm/gc.h"
#include "../src/bind.h"
#include "../src/err.h"
#include "../src/eval.h"
#include "../src/hash.h"
#include "../src/inisym.h"
#include "../src/nstack.h"
#include "../src/stack.h"
#include "../src/symbol.h"
#include "../src/valuescope.h"
#include "stream.h"
#include "streambuf.h"

DEFSSYM(sym_radix, "*radix*");
DEFSSYM(sym_input_string_length, "*input-string-length*");
DEFSSYM(sym_reader_hash_macro_table, "*reader-hash-macro-table*");
DEFSSYM(sym_arith_reader_syntax, "*arith-reader-syntax*");
DEFSSYM(sym_rdr_cons_stack, "%rdr-cons-stack%");
DEFSSYM(sym_rdr_cons_pos_stack, "%rdr-cons-pos-stack%");
DEFSSYM(sym_rfixnum, "_rfixnum");
DEFSSYM(sym_rsymbol, "_rsymbol");

LispObject no_object = NIL;
GC_PROTECT_STATIC(no_object);

// ---- the scratch string builder ------------------------------------------

namespace scratch {
namespace {

constexpr std::uint32_t GROWTH_STEP = 128;
std::uint32_t block = 0;     // "::new" block, 0 until first used
std::uint32_t capacity = 0;  // bytes in the block
std::int32_t length = 0;

char* chars() { return cage::at<char>(block); }

// Room for n more bytes and the NUL behind them.  The buffer grows by at
// least the growth step and at least doubles, so a long token costs a
// logarithmic number of copies.
void reserve(std::size_t n) {
  std::size_t need = static_cast<std::size_t>(length) + n + 1;
  if (need <= capacity) return;
  std::size_t grown = std::max<std::size_t>(need, std::size_t{capacity} * 2);
  grown = (grown + GROWTH_STEP - 1) / GROWTH_STEP * GROWTH_STEP;
  if (grown > 0x7FFFFFF0u) lisp_error("no memory for ::new");
  block = block ? resize_bytes(block, grown) : new_bytes(grown);
  capacity = static_cast<std::uint32_t>(grown);
}

}  // namespace

void clear() {
  length = 0;
  if (block) chars()[0] = 0;
}

void put(char c) {
  if (static_cast<std::uint32_t>(length) + 1 >= capacity) reserve(1);
  chars()[length++] = c;
  chars()[length] = 0;
}

void append(const char* text, std::size_t n) {
  reserve(n);
  std::memcpy(chars() + length, text, n);
  length += static_cast<std::int32_t>(n);
  chars()[length] = 0;
}

const char* data() { return block ? chars() : ""; }
std::int32_t size() { return length; }

}  // namespace scratch

namespace {

constexpr const char* READ_SOURCE = "KERN\\IO\\READ";
constexpr int LINE_ARITH_NUMBER = 1012;  // fixed, so the assertion text stays the same

// Control-Z: read from a stream, it ends the input (the rest is dropped).
constexpr int END_OF_INPUT_CHAR = 26;

// The longest string the reader accepts at start-up: a string body that
// fills one string page.
constexpr std::int32_t DEFAULT_INPUT_STRING_LENGTH = 1006;

// The count before a dispatch macro's character stops at the largest
// fixnum: once it exceeds DISPATCH_COUNT_SAFE it becomes DISPATCH_COUNT_MAX,
// and up to that bound one more decimal digit cannot overflow it.
constexpr std::int32_t DISPATCH_COUNT_MAX = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t DISPATCH_COUNT_SAFE = DISPATCH_COUNT_MAX / 10 - 1;

// Deepest nesting of macro calls a read accepts.  Every level costs native
// stack, and input such as a long run of "(" must end in an error rather
// than in a stack overflow.
constexpr int MAX_READ_DEPTH = 1000;

// ---- tables ------------------------------------------------------------------

constexpr std::array<std::uint8_t, 256> default_char_types() {
  std::array<std::uint8_t, 256> t{};
  for (int c = 0; c < 256; ++c) t[c] = CT_CONST;
  for (int c = 0; c < 32; ++c) t[c] = CT_CNTRL;
  t[127] = CT_CNTRL;
  for (char c : {'\t', '\n', '\f', '\r', ' '}) t[static_cast<unsigned char>(c)] = CT_WSPACE;
  t[END_OF_INPUT_CHAR] = CT_WSPACE;
  t['\\'] = CT_SESC;
  t['|'] = CT_MESC;
  t['#'] = CT_NTMACRO;
  for (char c : {'!', '"', '\'', '(', ')', ',', ';', '?', '[', ']', '`', '{', '}'})
    t[static_cast<unsigned char>(c)] = CT_RCONST;
  return t;
}

std::array<std::uint8_t, 256> char_types = default_char_types();

// Terminating slots 0..255, dispatch slots 256..511.
constexpr int DISPATCH_BASE = 256;
LispObject macro_functions[512];
// Bit 0: call the terminating function through general apply; bit 1: the
// dispatch function.  Clear bits mean a counted-argument built-in called
// directly.
constexpr std::uint8_t APPLY_TMACRO = 1, APPLY_DISPATCH = 2;
std::uint8_t apply_bits[256];

LispObject read_hooks[READ_HOOK_SLOTS];

// ---- token state -------------------------------------------------------------

LispObject token_stream = NIL;
int token_class = 0;
bool token_nested = false;
int read_depth = 0;
std::int32_t start_position = -1;

void mark_reader_tables() {
  for (LispObject f : macro_functions) mark(f);
  for (LispObject f : read_hooks) mark(f);
  mark(token_stream);
}
GC_ROOT_MARKER(1, mark_reader_tables);

// The count keeps ordinary input within its bound; the native stack check
// keeps a small stack safe within it.
class DepthScope {
 public:
  DepthScope() {
    check_native_depth();
    if (read_depth >= MAX_READ_DEPTH) lisp_error("input nested too deeply");
    ++read_depth;
  }
  ~DepthScope() { --read_depth; }
  DepthScope(const DepthScope&) = delete;
  DepthScope& operator=(const DepthScope&) = delete;
};

bool counted_builtin_p(LispObject f) { return heapp(f) && lisp_type_id(f) == TID_SSUBR; }

[[noreturn]] void bad_input_char(int c) {
  char octal[8];
  std::snprintf(octal, sizeof octal, "%o", static_cast<unsigned>(c));
  lisp_error_text("bad input char (octal):", octal);
}

// Signals msg with the token text, copied first: composing the message may
// use the scratch string builder.
[[noreturn]] void token_error(const char* msg) {
  std::string text(scratch::data(), static_cast<std::size_t>(scratch::size()));
  lisp_error_text(msg, text.c_str());
}

// ---- character input ---------------------------------------------------------

// Straight from the input buffer while it holds bytes, else through the
// stream's read operation.
inline int next_byte(LispObject s) {
  LispObject b = stream_node(s)->in_buf;
  if (b != NIL) {
    std::int32_t p = streambuf_position(b);
    if (p < streambuf_limit(b)) {
      streambuf_position(b) = p + 1;
      return static_cast<unsigned char>(string_chars(streambuf_string(b))[p]);
    }
  }
  return stream_read_byte(s);
}

void drop_rest_of_input(LispObject s) {
  LispObject b = stream_node(s)->in_buf;
  if (b != NIL) streambuf_position(b) = streambuf_limit(b);
  while (stream_read_byte(s) >= 0) {
  }
}

// ---- classification ----------------------------------------------------------

inline bool decimal_digit_p(int c) { return c >= '0' && c <= '9'; }
inline bool letter_p(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
int classify(const char* t, std::int32_t n) {
  if (n == 1 && (t[0] == '+' || t[0] == '-')) return TOKEN_SYMBOL;
  std::int32_t i = (n > 0 && (t[0] == '+' || t[0] == '-')) ? 1 : 0;
  int r = reader_radix();
  std::int32_t digits = 0;
  bool all_decimal = true;
  for (; i < n && reader_digit_value(static_cast<unsigned char>(t[i])) < r; ++i, ++digits)
    if (!decimal_digit_p(t[i])) all_decimal = false;
  if (i == n) return digits > 0 ? TOKEN_INTEGER : TOKEN_SYMBOL;
  if (t[i] == '.')
    for (++i; i < n && decimal_digit_p(t[i]); ++i) ++digits;
  if (digits == 0) return TOKEN_SYMBOL;
  if (i < n && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < n && (t[i] == '+' || t[i] == '-')) ++i;
    if (i == n || !decimal_digit_p(t[i])) return TOKEN_SYMBOL;
    while (i < n && decimal_digit_p(t[i])) ++i;
  }
  if (i < n || !all_decimal) return TOKEN_SYMBOL;
  return TOKEN_REAL;
}

// ---- token scanning ----------------------------------------------------------

// Appends the characters of a multiple-escaped part up to the closing bar.
void scan_multiple_escape(LispObject s) {
  for (;;) {
    int c = reader_getc(s);
    if (c < 0) lisp_error("unclosed MESC'ed atom");
    if (char_types[c] == CT_MESC) return;
    scratch::put(static_cast<char>(c));
  }
}

void scan_single_escape(LispObject s) {
  int e = read_escape(s);
  if (e < 0) lisp_error("bad EOF");
  scratch::put(static_cast<char>(e));
}

// The end of a symbol token at c: whitespace is pushed back in a nested
// read and consumed at top level, a terminating macro is pushed back, any
// other character is invalid.
void end_symbol_token(LispObject s, int c) {
  switch (char_types[c]) {
    case CT_WSPACE:
      if (token_nested) reader_ungetc(s, c);
      return;
    case CT_TMACRO:
      reader_ungetc(s, c);
      return;
    default:
      bad_input_char(c);
  }
}

// Standard syntax: constituents and escapes up to whitespace or a
// terminating macro.  c is the first character, already taken.
int scan_standard(LispObject s, int c) {
  bool escaped = false;
  for (;; c = reader_getc(s)) {
    if (c < 0) break;
    int t = char_types[c];
    if (constituent_type_p(t)) {
      scratch::put(static_cast<char>(c));
    } else if (t == CT_SESC) {
      escaped = true;
      scan_single_escape(s);
    } else if (t == CT_MESC) {
      escaped = true;
      scan_multiple_escape(s);
    } else {
      end_symbol_token(s, c);
      break;
    }
  }
  return escaped ? TOKEN_SYMBOL : classify(scratch::data(), scratch::size());
}

// ---- the arithmetic token syntax ---------------------------------------------

inline bool word_extra_p(int c) { return c == '$' || c == '@' || c == '_' || c == '~'; }
inline bool word_char_p(int c) { return letter_p(c) || decimal_digit_p(c) || word_extra_p(c); }

// Takes the next character into the token when pred accepts it; a refused
// character is pushed back.
template <class Pred>
bool take_if(LispObject s, Pred pred) {
  int c = reader_getc(s);
  if (c >= 0 && pred(c)) {
    scratch::put(static_cast<char>(c));
    return true;
  }
  reader_ungetc(s, c);
  return false;
}

// A number: digits, then a fraction, then (only after a fraction) an
// exponent with at least one digit.  The end is pushed back.
int scan_arith_number(LispObject s, int c) {
  scratch::put(static_cast<char>(c));
  while (take_if(s, decimal_digit_p)) {
  }
  if (take_if(s, [](int d) { return d == '.'; })) {
    while (take_if(s, decimal_digit_p)) {
    }
    if (take_if(s, [](int d) { return d == 'e' || d == 'E'; })) {
      take_if(s, [](int d) { return d == '+' || d == '-'; });
      if (!take_if(s, decimal_digit_p)) lisp_error("exp missing in number on input");
      while (take_if(s, decimal_digit_p)) {
      }
    }
  }
  int cls = classify(scratch::data(), scratch::size());
  if (cls == TOKEN_SYMBOL) assert_failed("atom_type != SYM", READ_SOURCE, LINE_ARITH_NUMBER);
  return cls;
}

// A symbol of word characters (letters, digits, $ @ _ ~) or of operator
// characters (other constituents); escapes continue it with word characters.
int scan_arith_symbol(LispObject s, int c) {
  bool word = true;
  int t = char_types[c];
  if (t == CT_SESC) {
    scan_single_escape(s);
  } else if (t == CT_MESC) {
    scan_multiple_escape(s);
  } else {
    word = word_char_p(c);
    scratch::put(static_cast<char>(c));
  }
  for (;;) {
    c = reader_getc(s);
    if (c < 0) return TOKEN_SYMBOL;
    t = char_types[c];
    if (t == CT_SESC) {
      word = true;
      scan_single_escape(s);
    } else if (t == CT_MESC) {
      word = true;
      scan_multiple_escape(s);
    } else if (constituent_type_p(t)) {
      bool fits = word ? word_char_p(c) : !word_char_p(c) && t != CT_NTMACRO;
      if (!fits) {
        reader_ungetc(s, c);
        return TOKEN_SYMBOL;
      }
      scratch::put(static_cast<char>(c));
    } else {
      end_symbol_token(s, c);
      return TOKEN_SYMBOL;
    }
  }
}

int scan_arith(LispObject s, int c) {
  return decimal_digit_p(c) ? scan_arith_number(s, c) : scan_arith_symbol(s, c);
}

// ---- calling macro functions ---------------------------------------------------

LispObject call_macro(LispObject fn, bool general, int argc, LispObject* argv) {
  DepthScope depth;
  if (general) return apply(fn, argc, argv);
  return reinterpret_cast<SsubrFn>(subr_entry(fn))(argc, argv);
}

LispObject call_tmacro(LispObject s, int c) {
  LispObject fn = macro_functions[c];
  if (fn == NIL) lisp_error_char("undefined read tmacro for character:", c);
  LispObject args[2] = {s, make_shortnum(c)};
  GcProtect gp(fn, args[0]);
  return call_macro(fn, (apply_bits[c] & APPLY_TMACRO) != 0, 2, args);
}

// After the dispatch character: an optional decimal count, then the
// sub-character that selects the function.
LispObject dispatch_read(LispObject s) {
  std::int32_t n = 0;
  bool counted = false;
  int d;
  while (decimal_digit_p(d = reader_getc(s))) {
    counted = true;
    n = n > DISPATCH_COUNT_SAFE ? DISPATCH_COUNT_MAX : n * 10 + (d - '0');
  }
  if (d < 0) lisp_error("bad EOF");
  LispObject fn = macro_functions[DISPATCH_BASE + d];
  if (fn == NIL) lisp_error_char("undefined read ntmacro for character:", d);
  LispObject args[3] = {s, make_shortnum(d), NIL};
  GcProtect gp(fn, args[0], args[2]);
  if (counted) args[2] = make_fixnum(n);
  return call_macro(fn, (apply_bits[d] & APPLY_DISPATCH) != 0, counted ? 3 : 2, args);
}

// ---- reading one object ----------------------------------------------------------

// Reads one object whose first character c has been taken.
LispObject read_from_char(LispObject s, int c) {
  switch (char_types[c]) {
    case CT_CONST:
    case CT_RCONST:
    case CT_SESC:
    case CT_MESC:
      return token_value(scan_token(s, c, token_nested));
    case CT_TMACRO:
      return call_tmacro(s, c);
    case CT_NTMACRO:
      return dispatch_read(s);
    default:
      bad_input_char(c);
  }
}

// Reads one object; false at end of input before it starts.  The object
// may be the no-object marker.  start receives its start position.
bool read_one(LispObject s, LispObject& out, std::int32_t& start) {
  int c = reader_skip_white(s);
  if (c < 0) return false;
  std::int32_t outer = start_position;
  start = start_position = stream_input_position(s) - 1;
  out = read_from_char(s, c);
  start_position = outer;
  return true;
}

bool recording_positions() {
  return stackp(symbol_value(sym_rdr_cons_stack)) && stackp(symbol_value(sym_rdr_cons_pos_stack));
}

// Records an object of a top-level read that no list macro has recorded.
void record_top_level(LispObject o, std::int32_t start, LispObject s) {
  if (!recording_positions()) return;
  LispObject objects = symbol_value(sym_rdr_cons_stack);
  if (stack_count(objects) != 0) return;
  record_position(o, start, stream_input_position(s));
}

// ---- start-up ----------------------------------------------------------------------

void reader_start() {
  start_position = -1;
  no_object = make_symbol(NIL);
  symbol_value(no_object) = no_object;
  symbol_flags(no_object) |= SYM_PROTECTED;
  scratch::clear();
  scratch::put(0);  // the buffer exists from now on
  scratch::clear();
  symbol_value(sym_radix) = make_shortnum(10);
  symbol_value(sym_input_string_length) = make_shortnum(DEFAULT_INPUT_STRING_LENGTH);
  symbol_flags(sym_input_string_length) |= SYM_PROTECTED;
  set_read_hook(TOKEN_INTEGER, symbol_value(sym_rfixnum));
  set_read_hook(TOKEN_SYMBOL, symbol_value(sym_rsymbol));
}
INIT_HOOK(1, reader_start);

}  // namespace

// ---- tables ------------------------------------------------------------------

int char_type(int c) { return char_types[static_cast<std::uint8_t>(c)]; }
void set_char_type(int c, int type) { char_types[static_cast<std::uint8_t>(c)] = static_cast<std::uint8_t>(type); }

void install_tmacro(int c, LispObject fn, bool force_apply) {
  std::uint8_t i = static_cast<std::uint8_t>(c);
  char_types[i] = CT_TMACRO;
  macro_functions[i] = fn;
  bool general = force_apply || !counted_builtin_p(fn);
  apply_bits[i] = static_cast<std::uint8_t>(general ? apply_bits[i] | APPLY_TMACRO : apply_bits[i] & ~APPLY_TMACRO);
}

void install_dispatch(int c, LispObject fn, bool force_apply) {
  std::uint8_t i = static_cast<std::uint8_t>(c);
  macro_functions[DISPATCH_BASE + i] = fn;
  bool general = force_apply || !counted_builtin_p(fn);
  apply_bits[i] =
      static_cast<std::uint8_t>(general ? apply_bits[i] | APPLY_DISPATCH : apply_bits[i] & ~APPLY_DISPATCH);
}

LispObject tmacro_function(int c) { return macro_functions[static_cast<std::uint8_t>(c)]; }
LispObject dispatch_function(int c) { return macro_functions[DISPATCH_BASE + static_cast<std::uint8_t>(c)]; }

void set_read_hook(int slot, LispObject fn) {
  if (slot >= 0 && slot < READ_HOOK_SLOTS) read_hooks[slot] = fn;
}

LispObject read_hook(int slot) { return slot >= 0 && slot < READ_HOOK_SLOTS ? read_hooks[slot] : NIL; }

// ---- character input ---------------------------------------------------------

int reader_getc(LispObject s) {
  int c = next_byte(s);
  if (c != END_OF_INPUT_CHAR) return c;
  drop_rest_of_input(s);
  return -1;
}

void reader_ungetc(LispObject s, int c) {
  if (c >= 0) stream_unread_byte(s);
}

int reader_skip_white(LispObject s) {
  int c;
  while ((c = reader_getc(s)) >= 0 && char_types[c] == CT_WSPACE) {
  }
  return c;
}

int read_escape(LispObject s) {
  int c = reader_getc(s);
  if (c >= '0' && c <= '7') {
    int code = c - '0';
    for (int k = 0; k < 2; ++k) {
      int d = reader_getc(s);
      if (d < '0' || d > '7') {
        reader_ungetc(s, d);
        break;
      }
      code = code * 8 + (d - '0');
    }
    return code & 0xFF;
  }
  switch (c) {
    case 'e':
      return 27;
    case 'f':
      return 12;
    case 'n':
      return 10;
    case 'r':
      return 13;
    case 't':
      return 9;
    default:
      return c;  // itself, or -1 at end of input
  }
}

// ---- tokens ------------------------------------------------------------------

// The radix of integer tokens.  A bad *radix* is reset to 10 before the
// error, so the reader is usable again at once.
int reader_radix() {
  LispObject r = symbol_value(sym_radix);
  if (fixnump(r) && fixnum_value(r) >= 2 && fixnum_value(r) <= 36) return fixnum_value(r);
  symbol_value(sym_radix) = make_shortnum(10);
  lisp_error("incorrect *radix* value was:", r);
}


int scan_token(LispObject s, int c, bool nested) {
  ValueScope nested_scope(token_nested, nested);
  scratch::clear();
  token_stream = s;
  token_class = symbol_value(sym_arith_reader_syntax) != NIL ? scan_arith(s, c) : scan_standard(s, c);
  token_stream = NIL;
  return token_class;
}

LispObject token_value(int cls) {
  LispObject hook = cls >= 0 && cls < READ_HOOK_SLOTS ? read_hooks[cls] : NIL;
  if (hook == NIL) {
    if (cls == TOKEN_REAL) token_error("can't read REAL on input:");
    lisp_error("internal error: bad rhook index:", make_shortnum(cls));
  }
  if (typep(hook, TID_NSUBR) && nsubr_arity(hook) == 1)
    return reinterpret_cast<Nsubr1Fn>(subr_entry(hook))(NIL);
  GcProtect gp(hook);
  LispObject text = make_string_copy(scratch::data(), scratch::size());
  GcProtect gp2(text);
  return apply(hook, 1, &text);
}

// ---- reading -------------------------------------------------------------------

bool read_element(LispObject s, LispObject& out) {
  ValueScope nested_scope(token_nested, true);
  std::int32_t start;
  return read_one(s, out, start);
}

void record_position(LispObject o, std::int32_t start, std::int32_t end) {
  GcProtect gp(o);
  stack_push(symbol_value(sym_rdr_cons_stack), o);
  LispObject positions = symbol_value(sym_rdr_cons_pos_stack);
  GcProtect gp2(positions);
  stack_push(positions, make_fixnum(start));
  stack_push(positions, make_fixnum(end));
}

bool position_recording_p() { return recording_positions(); }

LispObject read_top(LispObject s, bool nested) {
  GcProtect gp(s);
  ValueScope nested_scope(token_nested, nested);
  LispObject o = NIL;
  std::int32_t start = -1;
  GcProtect gp2(o);
  {
    BindScope scope;
    if (!nested) bind(sym_reader_hash_macro_table, NIL);
    do {
      if (!read_one(s, o, start)) {
        if (nested) lisp_error("bad EOF");
        return no_object;
      }
    } while (o == no_object);
  }
  if (!nested) {
    start_position = start;
    record_top_level(o, start, s);
  }
  return o;
}

LispObject read_object(LispObject stream, bool eof_error_p, LispObject eof_value, bool nested) {
  LispObject o = read_top(stream, nested);
  if (o != no_object) return o;
  if (eof_error_p) lisp_error("EOF found");
  return eof_value;
}

std::int32_t read_start_position() { return start_position; }

void reader_reset() {
  scratch::clear();
  token_stream = NIL;
  token_class = 0;
  token_nested = false;
  // The read depth is not touched: the reads under way give their levels
  // back themselves as the error unwinds through them.
}
