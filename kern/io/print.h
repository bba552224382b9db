// The printer's state around one output.  Type print functions write through
// it.  Until Lisp streams exist the output is a native string.
#pragma once
#include <cstdint>
#include <string>

#include "../src/lobject.h"

class Printer {
 public:
  explicit Printer(std::string& out) : out_(out) {}
  void write(const char* text);
  void write(const char* text, std::size_t n);
  void write_char(char c);
  void write_int(long v, int radix = 10);
  void write_hex8(std::uint32_t w);  // 8 lowercase hexadecimal digits
  void print(LispObject o);          // dispatches through the type's print function

  bool escape = true;  // *print-escape*

  // *print-level* and *print-length* for the printers of nested objects:
  // a nested print enters a level; the element limit is -1 when unset.
  bool level_exhausted() const;
  int length_limit() const;
  void enter_level() { ++depth_; }
  void leave_level() { --depth_; }

 private:
  std::string& out_;
  int depth_ = 0;
};

// Printer variables (their value cells are read at each print).
extern LispObject sym_print_escape;    // *print-escape*
extern LispObject sym_print_readably;  // *print-readably*
extern LispObject sym_print_base;      // *print-base*
extern LispObject sym_print_radix;     // *print-radix*
extern LispObject sym_al_print;        // %al-print%
extern LispObject sym_print_length;    // *print-length*
extern LispObject sym_print_level;     // *print-level*

// The printed representation of o as a native string.
std::string print_to_string(LispObject o, bool escape = true);

// The default printer: "#<" type-symbol [" @" hex] ">".
void print_default(LispObject o, Printer& p);
// The object header of _print-object-hdr: type symbol and, unless
// %al-print% is set, " @" and the word.
void print_object_header(LispObject o, Printer& p);
