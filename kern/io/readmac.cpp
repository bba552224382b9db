// The standard read macros: strings, lists and dotted lists, line comments
// and stacks, and the start-up that installs them in the terminating macro
// table.  Each macro function takes the stream and the character code that
// invoked it.
#include "../dm/dms.h"
#include "../src/gcprotect.h"
#include "../fns/lcons.h"
#include "../src/err.h"
#include "../src/inisym.h"
#include "../src/stack.h"
#include "../src/symbol.h"
#include "reader.h"
#include "stream.h"

DEFSSYM(sym_rtm_string, "_rtm-string");
DEFSSYM(sym_rtm_list, "_rtm-list");
DEFSSYM(sym_rtm_comment, "_rtm-comment");
DEFSSYM(sym_rtm_stack, "_rtm-stack");

namespace {

// The stream of a macro call: exactly two arguments, an input stream and a
// character code.
LispObject macro_stream(int argc, LispObject* argv) {
  check_argc(argc, 2, 2);
  fixnum_arg(argv[1]);
  return input_stream_arg(argv[0]);
}

// ---- strings -------------------------------------------------------------------

// Ends a string read: nil for _parse-string, else the error.
LispObject string_failure(bool signal, const char* msg) {
  if (signal) lisp_error(msg);
  return NIL;
}

// An over-long string is read to its delimiter and dropped, so that the
// input continues after it.
LispObject string_too_long(LispObject s, int delimiter, bool signal) {
  for (int c; (c = reader_getc(s)) != delimiter;)
    if (c < 0) return string_failure(signal, "EOF inside string on input");
  return string_failure(signal, "string too long on input");
}

// After a carriage return: a newline replaces the pair; any other
// character is kept as it is, behind the carriage return, except the
// delimiter, which ends the string.  Answers false when the string ended.
bool after_carriage_return(int d, int delimiter) {
  if (d == delimiter) {
    if (d != '\n') scratch::put('\r');
    return false;
  }
  if (d != '\n') scratch::put('\r');
  scratch::put(static_cast<char>(d));
  return true;
}

LispObject lisp_rtm_string(int argc, LispObject* argv) {
  LispObject s = macro_stream(argc, argv);
  return read_string_rest(s, fixnum_value(argv[1]), true);
}
LISP_SUBR_VAR(sym_rtm_string, lisp_rtm_string);

// ---- lists -----------------------------------------------------------------------

// Builds a list front to back; the cells are protected by the caller's
// frame through head and tail.
struct ListBuilder {
  LispObject head = NIL;
  LispObject tail = NIL;
  void append(LispObject e) {
    LispObject cell = cons(e, NIL);
    if (tail == NIL)
      head = cell;
    else
      cdr_ref(tail) = cell;
    tail = cell;
  }
};

LispObject read_list(LispObject s, int open) {
  const int close = open == '(' ? ')' : ']';
  bool recording = position_recording_p();
  std::int32_t open_at = recording ? stream_input_position(s) - 1 : 0;
  ListBuilder list;
  LispObject e = NIL;
  GcProtect gp(s, list.head, list.tail, e);
  bool dotted = false;
  for (;;) {
    int c = reader_skip_white(s);
    if (c < 0) lisp_error("malformed list on input");
    if (c == close) break;
    if (c == '.' && !dotted) {
      int d = reader_getc(s);
      if (d < 0) lisp_error("malformed dotted pair on input");
      if (char_type(d) == CT_WSPACE) {
        if (list.head == NIL) lisp_error("bad dotted pair on input");
        e = read_top(s, true);
        cdr_ref(list.tail) = e;
        dotted = true;
        continue;
      }
      reader_ungetc(s, d);  // a token beginning with the point: .5, .a
      e = token_value(scan_token(s, c, true));
    } else {
      reader_ungetc(s, c);
      if (!read_element(s, e)) lisp_error("malformed list on input");
      if (e == no_object) continue;
    }
    if (dotted) lisp_error("bad dotted pair on input");
    list.append(e);
  }
  if (recording && position_recording_p()) record_position(list.head, open_at, stream_input_position(s));
  return list.head;
}

LispObject lisp_rtm_list(int argc, LispObject* argv) {
  LispObject s = macro_stream(argc, argv);
  return read_list(s, fixnum_value(argv[1]));
}
LISP_SUBR_VAR(sym_rtm_list, lisp_rtm_list);

// ---- comments --------------------------------------------------------------------

LispObject lisp_rtm_comment(int argc, LispObject* argv) {
  LispObject s = macro_stream(argc, argv);
  for (int c; (c = reader_getc(s)) >= 0 && c != '\n';) {
  }
  return no_object;
}
LISP_SUBR_VAR(sym_rtm_comment, lisp_rtm_comment);

// ---- stacks ----------------------------------------------------------------------

// "{" elements "}": the first element read ends up on top, so a stack reads
// back as it prints.  Anything that is not an element is malformed.
LispObject lisp_rtm_stack(int argc, LispObject* argv) {
  LispObject s = macro_stream(argc, argv);
  LispObject stack = NIL, e = NIL;
  GcProtect gp(s, stack, e);
  stack = make_stack();
  for (;;) {
    int c = reader_skip_white(s);
    if (c < 0) lisp_error("malformed stack on input");
    if (c == '}') break;
    reader_ungetc(s, c);
    if (!read_element(s, e) || e == no_object) lisp_error("malformed stack on input");
    stack_push(stack, e);
  }
  stack_reverse_top(stack, 0);
  return stack;
}
LISP_SUBR_VAR(sym_rtm_stack, lisp_rtm_stack);

// ---- start-up --------------------------------------------------------------------

void install_standard_macros() {
  install_tmacro('"', symbol_value(sym_rtm_string));
  install_tmacro('(', symbol_value(sym_rtm_list));
  install_tmacro('[', symbol_value(sym_rtm_list));
  install_tmacro(')', NIL);
  install_tmacro(']', NIL);
  install_tmacro(';', symbol_value(sym_rtm_comment));
}
INIT_HOOK(1, install_standard_macros);

void install_stack_syntax() {
  install_tmacro('{', symbol_value(sym_rtm_stack));
  install_tmacro('}', NIL);
}
INIT_HOOK(1, install_stack_syntax);

}  // namespace

LispObject read_string_rest(LispObject s, int delimiter, bool signal) {
  LispObject limit_value = symbol_value(sym_input_string_length);
  bool limited = fixnump(limit_value);
  std::int64_t limit = limited ? fixnum_value(limit_value) : 0;
  std::int64_t taken = 0;
  scratch::clear();
  for (;;) {
    int c = reader_getc(s);
    if (c < 0) return string_failure(signal, "EOF inside string on input");
    if (c == delimiter) break;
    if (limited && ++taken > limit) return string_too_long(s, delimiter, signal);
    if (c == '\\') {
      int e = read_escape(s);
      if (e < 0) return string_failure(signal, "bad EOF");
      scratch::put(static_cast<char>(e));
    } else if (c == '\r') {
      int d = reader_getc(s);
      if (d < 0) return string_failure(signal, "EOF inside string on input");
      if (!after_carriage_return(d, delimiter)) break;
    } else {
      scratch::put(static_cast<char>(c));
    }
  }
  return make_string_copy(scratch::data(), scratch::size());
}
