// The shell's kernel session.
#include "oxa/session.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "kern/dm/dms.h"
#include "kern/dm/gc.h"
#include "kern/io/print.h"
#include "kern/io/reader.h"
#include "kern/io/stream.h"
#include "kern/src/cntx.h"
#include "kern/src/err.h"
#include "kern/src/eval.h"
#include "kern/src/inisym.h"
#include "oxa/minihost.h"

namespace oxa {

void start_kernel() {
  try {
    kernel_start();
  } catch (char) {
    // The start-up reported its failure on the prompt line.
    std::exit(70);
  }
  install_stdio_streams();
  minihost_install_break_handler();
}

namespace {

// The end-of-input marker: a private object no form can read as.
LispObject eof_marker = NIL;
GC_PROTECT_STATIC(eof_marker);

LispObject eof() {
  if (eof_marker == NIL) eof_marker = make_string_copy("oxa end of input");
  return eof_marker;
}

// Runs f in an error context; the message of an error it signals, if any.
template <class F>
bool guarded(F&& f) {
  bool finished = false;
  run_in_error_context(
      [&]() -> LispObject {
        f();
        finished = true;
        return NIL;
      },
      NIL);
  return finished;
}

}  // namespace

Outcome eval_stream(LispObject stream) {
  LispObject value = NIL;
  GcProtect gp(stream, value);
  LispObject marker = eof();
  for (;;) {
    bool at_end = false;
    bool ok = guarded([&] {
      LispObject form = read_object(stream, false, marker);
      if (form == marker) {
        at_end = true;
        return;
      }
      GcProtect gf(form);
      value = eval(form);
    });
    if (!ok) return {false, last_error_message()};
    if (at_end) break;
  }
  // Printing the value may fail too (a value nested too deeply).
  std::string printed;
  if (!guarded([&] { printed = print_to_string(value, true); })) return {false, last_error_message()};
  return {true, printed};
}

Outcome eval_text(const std::string& text) {
  LispObject s = make_string_copy(text.c_str(), static_cast<std::int32_t>(text.size()));
  GcProtect gp(s);
  LispObject in = make_string_input_stream(s, 0, string_length(s));
  return eval_stream(in);
}

Outcome eval_file(const char* path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return {false, std::string("cannot open file: ") + path};
  std::ostringstream text;
  text << f.rdbuf();
  return eval_text(text.str());
}

void flush_streams() {
  run_in_error_context(
      [] {
        resetio();
        return NIL;
      },
      NIL);
  std::fflush(stdout);
}

Outcome eval_one(const std::string& text) { return eval_text(text); }

}  // namespace oxa
