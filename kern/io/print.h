// The printer: the entry point that finds each type's print operation, the
// print-control variables those operations consult, the print depth for
// nesting limits, the escaping character output of strings and symbol
// names, and the number formatter behind every number written in a radix.
//
// The printer knows no types: each registered type prints itself through a
// Printer, which writes to one Lisp output stream.
#pragma once
#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "../src/gcprotect.h"
#include "../src/lobject.h"

// Bounds of a print whose text must stay short whatever it prints (an
// error message's culprit, which may be circular or nested without end):
// at most length characters are written, and containers deeper than depth
// print as they do at the depth of *print-level*.  The defaults bound
// nothing.
struct PrintBounds {
  std::size_t length = SIZE_MAX;
  int depth = INT_MAX;
};

class Printer {
 public:
  // The designator is resolved as every output function resolves it (nil
  // *standard-output*, T *terminal-io*, otherwise an open output stream).
  explicit Printer(LispObject stream, PrintBounds bounds = {});
  Printer(const Printer&) = delete;
  Printer& operator=(const Printer&) = delete;

  LispObject stream() const { return stream_; }

  // Plain output: characters go to the stream as they are (the stream
  // stores a newline as carriage return and newline).
  void write(const char* text);
  void write(const char* text, std::size_t n);
  void write_char(char c);
  void write_string(LispObject string);  // a Lisp string's characters
  void write_int(std::int32_t v, int radix = 10);  // through the number formatter
  void write_hex8(std::uint32_t w);  // 8 lowercase hexadecimal digits

  // Escaping character output: c written so that it reads back inside a
  // string (backslash forms for control characters, quote and backslash).
  void write_escaped(int c);
  // Each character of a Lisp string through write_escaped.
  void write_escaped_string(LispObject string);

  // The print object operation for an element: nil as "nil", anything else
  // through its type's print function.  Every nested print comes through
  // here, so this is where the native stack depth is checked; once the
  // length bound is reached it prints nothing.
  void print(LispObject o);

  bool escape() const;  // *print-escape* is non-nil

  // *print-level* and *print-length* for the printers of nested objects:
  // a container enters a level while it prints its elements; the element
  // limit is -1 when unset.
  bool level_exhausted() const;
  int length_limit() const;
  void enter_level();
  void leave_level();
  // The length bound is reached: what is written from now on is dropped,
  // and a container stops walking its elements (a circular list ends).
  bool spent() const { return room_ == 0; }

 private:
  // The characters of text that the length bound still lets through.
  std::size_t take_room(std::size_t n);

  LispObject stream_;
  GcProtect<1> protect_{stream_};
  std::size_t room_;
  int depth_bound_;
};

// Printer variables (their value cells are read at each print).
extern LispObject sym_print_escape;    // *print-escape*
extern LispObject sym_print_readably;  // *print-readably*
extern LispObject sym_print_base;      // *print-base*
extern LispObject sym_print_radix;     // *print-radix*
extern LispObject sym_al_print;        // %al-print%
extern LispObject sym_print_length;    // *print-length*
extern LispObject sym_print_level;     // *print-level*

// %al-print% is non-nil: AutoLISP-compatible printed forms.
bool al_print_p();

// The print depth, process-wide.  Every top-level print starts it at 0.
extern int print_depth;

// The top-level prints (stream: an output stream designator).  Each starts
// the print depth at 0 and binds *print-escape* while it prints: prin1 to
// T, princ to nil.  print writes a newline after the object, or under
// %al-print% a newline before it and a blank after it, then forces the
// stream's output.
void prin1(LispObject o, LispObject stream);
void princ(LispObject o, LispObject stream);
void print(LispObject o, LispObject stream);

// The printed representation of o as a native string, printed as prin1
// (escape) or princ would print it to a string output stream, within the
// bounds given.
std::string print_to_string(LispObject o, bool escape = true, PrintBounds bounds = {});

// ---- numbers -----------------------------------------------------------------
//
// Integers print through the number formatter below.  Reals are printed by
// the number library's real formatter, which builds its text in the same
// scratch string builder and writes it through Printer::write.

// The number formatter: value in radix (2 to 36), a sign for a negative
// value or, with sign set, "+" for a positive one (zero never gets one),
// pad characters after the sign until the text is width long, then the
// digits.  The text is built in the scratch string builder and is valid
// until that builder's next use.
std::string_view format_number(std::int32_t value, int radix, int width, char pad, bool sign);

// The default printer: "#<" type-symbol [" @" hex] ">".
void print_default(LispObject o, Printer& p);
// The object header of _print-object-hdr: type symbol and, unless
// %al-print% is set, " @" and the word.
void print_object_header(LispObject o, Printer& p);
