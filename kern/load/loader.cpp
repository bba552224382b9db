// The loader: the read-evaluate loop over a stream, its report lines, and
// `load` and `load-file` of streams and named files.
#include "loader.h"

#include <string>

#include "../dm/dms.h"
#include "../dm/gc.h"
#include "../fns/features.h"
#include "../fns/lcons.h"
#include "../io/file.h"
#include "../io/print.h"
#include "../io/reader.h"
#include "../io/stream.h"
#include "../src/bind.h"
#include "../src/cntx.h"
#include "../src/err.h"
#include "../src/eval.h"
#include "../src/gcprotect.h"
#include "../src/inisym.h"
#include "../src/symbol.h"
#include "../src/valuescope.h"

DEFSSYM(sym_load_print, "*load-print*");
DEFSSYM(sym_load_verbose, "*load-verbose*");
DEFSSYM(sym_load_filename, "*load-filename*");
DEFSSYM(sym_load_path, "*load-path*");
DEFSSYM(sym_ext_list, "*ext-list*");
DEFSSYM(sym_require_hook, "*require-hook*");

namespace {

// The innermost load's stream; a static root, although the load that set
// it also protects it.
LispObject current_load_stream = NIL;
GC_PROTECT_STATIC(current_load_stream);

void init_load_variables() {
  symbol_value(sym_load_print) = NIL;
  symbol_value(sym_load_verbose) = NIL;
  symbol_value(sym_load_filename) = NIL;
  symbol_flags(sym_load_filename) |= SYM_PROTECTED;
  symbol_value(sym_load_path) = NIL;
  symbol_value(sym_require_hook) = NIL;
  LispObject exts = NIL;
  GcProtect gp(exts);
  for (const char* ext : {".lsp", ".fsl", ""}) {
    LispObject s = make_string_copy(ext);
    exts = cons(s, exts);
  }
  symbol_value(sym_ext_list) = exts;
}

// ---- report lines ------------------------------------------------------------

void fresh_line(LispObject out) {
  if (stream_last_char(out) != '\n') stream_write_char(out, '\n');
}

void write_text(LispObject out, const std::string& text) { stream_write_chars(out, text.data(), text.size()); }

// "; " and the value of a loaded form, on a line of its own.
void print_loaded_value(LispObject value) {
  GcProtect gp(value);
  LispObject out = output_stream_arg(NIL);
  GcProtect go(out);
  fresh_line(out);
  write_text(out, "; ");
  prin1(value, out);
  stream_write_char(out, '\n');
  stream_flush(out);
}

// "; file NAME: N forms loaded", or "; #<STREAM>: ..." for a load that
// has no file name.
void print_load_summary(LispObject s, std::int32_t count) {
  GcProtect gp(s);
  LispObject out = output_stream_arg(NIL);
  GcProtect go(out);
  fresh_line(out);
  write_text(out, "; ");
  LispObject name = symbol_value(sym_load_filename);
  if (name != NIL) {
    write_text(out, "file ");
    prin1(name, out);
  } else {
    write_text(out, "#<");
    prin1(s, out);
    write_text(out, ">");
  }
  write_text(out, ": " + std::to_string(count) + (count == 1 ? " form" : " forms") + " loaded\n");
  stream_flush(out);
}

// ---- the loop -------------------------------------------------------------------

struct LoopState {
  std::int32_t count = 0;   // forms evaluated
  bool finished = false;    // the loop reached the end of the stream
};

LispObject read_eval_loop(LispObject s, LoopState& state) {
  LispObject value = NIL;
  GcProtect gp(s, value);
  for (;;) {
    LispObject form = read_top(s, false);
    if (form == no_object) break;
    GcProtect gf(form);
    value = eval(form);
    ++state.count;
    if (symbol_value(sym_load_print) != NIL) print_loaded_value(value);
  }
  state.finished = true;
  return value;
}

// Closes the stream of a load that a jump or the exit unwinding leaves.
// A load that ends normally closes it itself, where a failing close may
// signal; here a second error cannot be raised while the first unwinds, so
// whatever the close signals is dropped.
class CloseOnUnwind {
 public:
  CloseOnUnwind(LispObject& s, bool active) : s_(s), active_(active) {}
  ~CloseOnUnwind() {
    if (!active_ || !stream_open_p(s_)) return;
    try {
      stream_close(s_);
    } catch (...) {
    }
  }
  void disarm() { active_ = false; }
  CloseOnUnwind(const CloseOnUnwind&) = delete;
  CloseOnUnwind& operator=(const CloseOnUnwind&) = delete;

 private:
  LispObject& s_;
  bool active_;
};

}  // namespace

INIT_HOOK(1, init_load_variables);

LispObject loading_stream() { return current_load_stream; }

LispObject load_stream(LispObject s, LispObject on_failure, bool close_after) {
  GcProtect gp(s, on_failure);
  CloseOnUnwind closer(s, close_after);
  LispObject holder = feature_list_symbol();
  LispObject result = NIL;
  LoopState state;
  GcProtect gr(holder, result);
  {
    BindScope features;
    bind_symbol(holder, symbol_value(holder));
    {
      ValueScope<LispObject> loading(current_load_stream, s);
      result = run_in_error_context([&] { return read_eval_loop(s, state); }, on_failure);
    }
    if (symbol_value(sym_load_verbose) != NIL)
      print_load_summary(s, state.count);
    else if (state.finished && state.count == 0)
      msg_text("; *** WARNING: empty stream was loaded\n");
    // Features the loaded code provided or removed outlive the binding.
    LispObject features_now = symbol_value(holder);
    GcProtect gf(features_now);
    unbind_to(features.depth());
    symbol_value(holder) = features_now;
  }
  if (close_after) {
    closer.disarm();
    stream_close(s);
  }
  return result;
}

LispObject load_named_file(LispObject name, LispObject on_failure) {
  GcProtect gp(name, on_failure);
  if (!host_file_exists(name)) lisp_error("loading unexistent file:", name);
  if (host_file_directory_p(name)) lisp_error("loading directory file:", name);
  BindScope scope;
  bind_symbol(sym_load_filename, name);
  LispObject in = open_input_file_stream(name, false);
  return load_stream(in, on_failure, true);
}

// ---- Lisp functions ---------------------------------------------------------------

namespace {

// (load stream-or-file-name)
LispObject lisp_load(LispObject x) {
  if (streamp(x)) return load_stream(input_stream_arg(x), NIL, false);
  if (!stringp(x)) bad_type("stringp", x);
  return load_named_file(x, NIL);
}

// (load-file name [on-failure]): a missing file or a directory answers
// on-failure when it is given, even as nil.
LispObject lisp_load_file(int argc, LispObject* argv) {
  check_argc(argc, 1, 2);
  LispObject name = argv[0];
  if (!stringp(name)) bad_type("stringp", name);
  bool has_fallback = argc == 2;
  LispObject fallback = has_fallback ? argv[1] : NIL;
  if (has_fallback && (!host_file_exists(name) || host_file_directory_p(name))) return fallback;
  return load_named_file(name, fallback);
}

}  // namespace

LISP_SUBR("load", lisp_load);
LISP_SUBR("load-file", lisp_load_file);
