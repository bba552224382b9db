// The printer core: dispatch through the type's print function, and the
// default printer.  Output goes to a native string until Lisp streams exist.
#include "print.h"

#include <cstdio>

#include "../src/inisym.h"
#include "../src/lnode.h"
#include "../src/symbol.h"

DEFSSYM(sym_print_escape, "*print-escape*");
DEFSSYM(sym_print_readably, "*print-readably*");
DEFSSYM(sym_print_base, "*print-base*");
DEFSSYM(sym_print_radix, "*print-radix*");
DEFSSYM(sym_al_print, "%al-print%");
DEFSSYM(sym_print_length, "*print-length*");
DEFSSYM(sym_print_level, "*print-level*");

bool Printer::level_exhausted() const {
  LispObject level = symbol_value(sym_print_level);
  return fixnump(level) && depth_ >= fixnum_value(level);
}

int Printer::length_limit() const {
  LispObject n = symbol_value(sym_print_length);
  return fixnump(n) && fixnum_value(n) >= 0 ? fixnum_value(n) : -1;
}

void Printer::write(const char* text) { out_ += text; }
void Printer::write(const char* text, std::size_t n) { out_.append(text, n); }
void Printer::write_char(char c) { out_ += c; }

void Printer::write_int(long v, int radix) {
  static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  char buf[72];
  int i = sizeof buf;
  unsigned long u = v < 0 ? 0ul - static_cast<unsigned long>(v) : static_cast<unsigned long>(v);
  do {
    buf[--i] = digits[u % radix];
    u /= radix;
  } while (u);
  if (v < 0) buf[--i] = '-';
  write(buf + i, sizeof buf - i);
}

void Printer::write_hex8(std::uint32_t w) {
  char buf[9];
  std::snprintf(buf, sizeof buf, "%08x", w);
  write(buf, 8);
}

void Printer::print(LispObject o) {
  if (o == NIL) {
    write("nil");
    return;
  }
  lisp_type_descriptor(o)->print(o, *this);
}

std::string print_to_string(LispObject o, bool escape) {
  std::string out;
  Printer p(out);
  p.escape = escape;
  p.print(o);
  return out;
}

static bool al_print() { return sym_al_print && symbol_value(sym_al_print) != NIL; }

void print_object_header(LispObject o, Printer& p) {
  LispObject type = o == NIL ? NIL : lisp_type_descriptor(o)->type_of(o);
  p.print(type);
  if (!al_print()) {
    p.write(" @");
    p.write_hex8(o);
  }
}

void print_default(LispObject o, Printer& p) {
  p.write("#<");
  print_object_header(o, p);
  p.write(">");
}
