// The printer core: the Printer over an output stream, the print-control
// variables, the print depth, the escaping character output, the number
// formatter, the top-level prints and the default printer.
#include "print.h"

#include <cstdio>
#include <utility>

#include "../dm/dms.h"
#include "../src/bind.h"
#include "../src/inisym.h"
#include "../src/lnode.h"
#include "../src/nstack.h"
#include "../src/symbol.h"
#include "reader.h"
#include "stream.h"
#include "streambuf.h"

DEFSSYM(sym_print_escape, "*print-escape*");
DEFSSYM(sym_print_readably, "*print-readably*");
DEFSSYM(sym_print_base, "*print-base*");
DEFSSYM(sym_print_radix, "*print-radix*");
DEFSSYM(sym_al_print, "%al-print%");
DEFSSYM(sym_print_length, "*print-length*");
DEFSSYM(sym_print_level, "*print-level*");

int print_depth = 0;

namespace {

// A variable's value, nil while the link pass has not made the symbol yet
// (kernel messages may print that early).
LispObject value_of(LispObject sym) { return sym != NIL ? symbol_value(sym) : NIL; }

void init_print_variables() {
  symbol_value(sym_print_escape) = T;
  symbol_value(sym_print_level) = NIL;
  symbol_value(sym_print_length) = NIL;
  symbol_value(sym_print_readably) = NIL;
  symbol_value(sym_print_base) = make_shortnum(10);
  symbol_value(sym_print_radix) = NIL;
  symbol_value(sym_al_print) = NIL;
}

}  // namespace

INIT_HOOK(1, init_print_variables);

bool al_print_p() { return value_of(sym_al_print) != NIL; }

// ---- the Printer -----------------------------------------------------------------

Printer::Printer(LispObject stream, PrintBounds bounds)
    : stream_(output_stream_arg(stream)), room_(bounds.length), depth_bound_(bounds.depth) {}

bool Printer::escape() const { return value_of(sym_print_escape) != NIL; }

bool Printer::level_exhausted() const {
  if (print_depth >= depth_bound_) return true;
  LispObject level = value_of(sym_print_level);
  return fixnump(level) && print_depth >= fixnum_value(level);
}

int Printer::length_limit() const {
  LispObject n = value_of(sym_print_length);
  return fixnump(n) && fixnum_value(n) >= 0 ? fixnum_value(n) : -1;
}

void Printer::enter_level() { ++print_depth; }
void Printer::leave_level() { --print_depth; }

std::size_t Printer::take_room(std::size_t n) {
  if (n > room_) n = room_;
  room_ -= n;
  return n;
}

void Printer::write(const char* text) { write(text, std::char_traits<char>::length(text)); }

void Printer::write(const char* text, std::size_t n) {
  if (spent()) return;
  stream_write_chars(stream_, text, take_room(n));
}

void Printer::write_char(char c) {
  if (take_room(1) == 0) return;
  stream_write_char(stream_, static_cast<unsigned char>(c));
}

// A string longer than the room left is cut: its first characters are
// copied out, since writing may move the string's body.
void Printer::write_string(LispObject string) {
  const auto n = static_cast<std::size_t>(string_length(string));
  if (n <= room_) {
    room_ -= n;
    stream_write_string(stream_, string);
    return;
  }
  std::string head(string_chars(string), take_room(n));
  stream_write_chars(stream_, head.data(), head.size());
}

// The formatter's text lives in the scratch string builder, which the
// stream's port may use while it writes: the digits are copied out first.
void Printer::write_int(std::int32_t v, int radix) {
  std::string_view text = format_number(v, radix, 0, ' ', false);
  char digits[40];
  text.copy(digits, sizeof digits);
  write(digits, text.size());
}

void Printer::write_hex8(std::uint32_t w) {
  char buf[9];
  std::snprintf(buf, sizeof buf, "%08x", w);
  write(buf, 8);
}

void Printer::print(LispObject o) {
  check_native_depth();
  if (spent()) return;
  if (o == NIL) {
    write("nil");
    return;
  }
  lisp_type_descriptor(o)->print(o, *this);
}

// ---- escaping character output -------------------------------------------------------

namespace {

// The backslash form of the characters with a letter of their own; 0 for
// the others.
char escape_letter(int c) {
  switch (c) {
    case '\t': return 't';
    case '\n': return 'n';
    case '\f': return 'f';
    case '\r': return 'r';
    case 27: return 'e';
    case '"': return '"';
    case '\\': return '\\';
    default: return 0;
  }
}

}  // namespace

void Printer::write_escaped(int c) {
  c &= 0xff;
  // Code 26 ends a stream's input when read raw, and a form feed looks the
  // AutoLISP way in octal: both are written as octal escapes.
  bool octal = c == 26 || (c == '\f' && al_print_p()) || (escape_letter(c) == 0 && char_type(c) == CT_CNTRL);
  if (octal) {
    char text[5] = {'\\', static_cast<char>('0' + (c >> 6)), static_cast<char>('0' + ((c >> 3) & 7)),
                    static_cast<char>('0' + (c & 7)), 0};
    write(text, 4);
    return;
  }
  if (char letter = escape_letter(c)) {
    char text[2] = {'\\', letter};
    write(text, 2);
    return;
  }
  write_char(static_cast<char>(c));
}

// The characters are fetched again for each one: writing may grow the
// stream's buffer, and the string memory may move bodies when it does.
void Printer::write_escaped_string(LispObject string) {
  GcProtect gp(string);
  for (std::int32_t i = 0; i < string_length(string) && !spent(); ++i)
    write_escaped(static_cast<unsigned char>(string_chars(string)[i]));
}

// ---- the number formatter ----------------------------------------------------------

std::string_view format_number(std::int32_t value, int radix, int width, char pad, bool sign) {
  static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  scratch::clear();
  if ((value < 0 || sign) && value != 0) scratch::put(value < 0 ? '-' : '+');
  const std::int32_t body = scratch::size();  // where the reversed part starts
  // The magnitude as unsigned, so that -2147483648 has one.
  std::uint32_t u = value < 0 ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
  const std::uint32_t r = static_cast<std::uint32_t>(radix);
  do {
    scratch::put(digits[u % r]);
    u /= r;
  } while (u != 0);
  while (width > 0 && scratch::size() < width) scratch::put(pad);
  // Digits were written least significant first and the padding behind
  // them: reversing the part after the sign puts the pad characters first.
  char* text = const_cast<char*>(scratch::data());
  for (std::int32_t i = body, j = scratch::size() - 1; i < j; ++i, --j) std::swap(text[i], text[j]);
  return {scratch::data(), static_cast<std::size_t>(scratch::size())};
}

// ---- top-level prints ------------------------------------------------------------------

namespace {

// One top-level print: the depth starts at 0 and *print-escape* is bound
// for the print.  A top-level print may run while another is under way (a
// kernel message composed in the middle of one): the depth of the outer
// print is given back when the inner one ends normally.  After an error
// the depth stays as it was; the next top-level print starts afresh.
void print_top(Printer& p, LispObject o, LispObject escape) {
  GcProtect gp(o);
  BindScope scope;
  bind(sym_print_escape, escape);
  const int outer_depth = print_depth;
  print_depth = 0;
  p.print(o);
  print_depth = outer_depth;
}

}  // namespace

void prin1(LispObject o, LispObject stream) {
  GcProtect gp(o);
  Printer p(stream);
  print_top(p, o, T);
}

void princ(LispObject o, LispObject stream) {
  GcProtect gp(o);
  Printer p(stream);
  print_top(p, o, NIL);
}

void print(LispObject o, LispObject stream) {
  GcProtect gp(o);
  Printer p(stream);
  const bool autolisp = al_print_p();
  if (autolisp) p.write_char('\n');
  print_top(p, o, T);
  if (autolisp) {
    p.write_char(' ');
    stream_flush(p.stream());
  } else {
    p.write_char('\n');
  }
}

std::string print_to_string(LispObject o, bool escape, PrintBounds bounds) {
  // Start-up messages may come before the printer can work.
  if (bind_stack == NIL) return "#<some lisp object>";
  GcProtect gp(o);
  Printer p(make_string_output_stream(1000, StringGrowth::Doubling), bounds);
  print_top(p, o, lisp_bool(escape));
  LispObject buffer = stream_node(p.stream())->out_buf;
  return std::string(string_chars(streambuf_string(buffer)), static_cast<std::size_t>(streambuf_position(buffer)));
}

// ---- unreadable objects --------------------------------------------------------------

void print_object_header(LispObject o, Printer& p) {
  GcProtect gp(o);  // printing the type symbol may name it
  LispObject type = o == NIL ? NIL : lisp_type_descriptor(o)->type_of(o);
  p.print(type);
  if (!al_print_p()) {
    p.write(" @");
    p.write_hex8(o);
  }
}

void print_default(LispObject o, Printer& p) {
  p.write("#<");
  print_object_header(o, p);
  p.write(">");
}
