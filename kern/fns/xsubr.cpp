// Compiled functions: the xsubr type and its Lisp functions, the general
// apply and argument spreading that compiled code calls through, and the
// fast-link and profile switches with the profile records.
#include "xsubr.h"

#include <algorithm>
#include <cstdint>

#include "../dm/gc.h"
#include "../io/file.h"
#include "../io/print.h"
#include "../src/cntx.h"
#include "../src/cons.h"
#include "../src/err.h"
#include "../src/eval.h"
#include "../src/inisym.h"
#include "../src/nstack.h"
#include "../src/stack.h"
#include "../src/symbol.h"
#include "../src/trace.h"
#include "module.h"

DEFSSYM(sym_no_xapp_lambda, "*no-xapp-lambda*");

bool fast_link_enabled = false;
bool xprofile_enabled = false;
LispObject profile_list = NIL;
GC_PROTECT_STATIC(profile_list);

namespace {

DEFSSYM(sym_top_level, "%TOP-LEVEL%");
LispObject sym_xsubr_type = NIL;  // filled when the type registry is linked

// ---- the type ------------------------------------------------------------------

void mark_xsubr(LispObject x) {
  set_mark(x);
  mark(xsubr_of(x)->name);
  mark(xsubr_of(x)->module);
}

// "#<SUBR @0012abcd name>", "#<USUBR @... name>" for code of a sis module.
void print_xsubr(LispObject x, Printer& p) {
  GcProtect gp(x);  // printing may allocate
  p.write("#<");
  if (sis_module_p(xsubr_of(x)->module)) p.write("U");
  p.write("SUBR @");
  p.write_hex8(x);
  p.write(" ");
  p.print(xsubr_of(x)->name);
  p.write(">");
}

bool sis_xsubr_p(LispObject f) { return xsubrp(f) && sis_module_p(xsubr_of(f)->module); }

// The tracer asks which functions are sis ones; contexts save and restore
// the profile list, so a jump out of profiled calls leaves no entry open.
void install_sis_test() {
  sis_function_p = sis_xsubr_p;
  context_hooks.profile_list = &profile_list;
}
INIT_HOOK(1, install_sis_test);

}  // namespace

TypeDescriptor xsubr_type(&sym_xsubr_type, "xsubr", mark_xsubr, type_of_registered, print_xsubr, nullptr,
                          nullptr, TID_XSUBR);
FixedPool xsubr_pool(20, &xsubr_type, 80, 80);

LispObject make_xsubr(LispObject module, std::int32_t offset) {
  if (offset < 0 || offset >= module_code_length(module))
    lisp_error("xsubr offset out of module:", make_fixnum(offset));
  GcProtect gp(module);
  LispObject x = xsubr_pool.alloc();
  Xsubr* node = xsubr_of(x);
  node->name = NIL;
  node->module = module;
  node->entry = offset;
  return x;
}

LispObject xsubr_arg(LispObject o) {
  if (!xsubrp(o)) bad_type("xsubrp", o);
  return o;
}

// ---- profiling ---------------------------------------------------------------------

std::int32_t profile_clock() { return run_time_ms() - static_cast<std::int32_t>(gc_times().total); }

namespace {

// An open entry is (name time . children); the list is Lisp data that a
// program can change, so its shape is checked before it is taken apart.
bool entry_p(LispObject e) { return consp(e) && consp(cdr_ref(e)); }

LispObject profile_name(LispObject f) {
  if (xsubrp(f) || typep(f, TID_SSUBR) || typep(f, TID_NSUBR)) return subr_symbol(f);
  return f;
}

void reset_profile_list() {
  LispObject entry = cons(make_fixnum(profile_clock()), NIL);
  GcProtect gp(entry);
  entry = cons(sym_top_level, entry);
  profile_list = cons(entry, NIL);
}
INIT_HOOK(1, reset_profile_list);

}  // namespace

bool profile_entry(LispObject f) {
  LispObject n = profile_name(f);
  bool nested = consp(profile_list) && consp(cdr_ref(profile_list));
  if (!nested && !(symbolp(n) && (symbol_flags(n) & SYM_PROFILED) != 0)) return false;
  GcProtect gp(n);
  LispObject entry = cons(make_fixnum(profile_clock()), NIL);
  entry = cons(n, entry);
  profile_list = cons(entry, profile_list);
  return true;
}

void profile_exit() {
  // Only an entry with one below it can be closed into its parent.
  if (!consp(profile_list) || !consp(cdr_ref(profile_list))) return;
  LispObject e = car_ref(profile_list);
  LispObject parent = car_ref(cdr_ref(profile_list));
  profile_list = cdr_ref(profile_list);
  if (!entry_p(e) || !entry_p(parent)) return;
  LispObject started = car_ref(cdr_ref(e));
  if (fixnump(started)) {
    GcProtect gp(e, parent);
    // The collector times itself by the wall clock, the run time is the
    // process's CPU time: a process descheduled inside a collection can
    // read a clock that went back.  A call never takes less than nothing.
    LispObject elapsed = make_fixnum(std::max(0, profile_clock() - fixnum_value(started)));
    car_ref(cdr_ref(e)) = elapsed;
  }
  GcProtect gp(parent);
  LispObject children = cons(e, cdr_ref(cdr_ref(parent)));
  cdr_ref(cdr_ref(parent)) = children;
}

// ---- calls from compiled code ------------------------------------------------------

namespace {

constexpr const char* XSUBR_SOURCE = "KERN\\FNS\\XSUBR";
constexpr int LINE_NSUBR_ARITY = 1;

LispObject call_ssubr_stacked(LispObject f, int n) {
  LispObject* a = stack_contig_top(value_stack, static_cast<std::uint32_t>(n));
  LispObject v = reinterpret_cast<SsubrFn>(subr_entry(f))(n, a);
  stack_drop(value_stack, static_cast<std::uint32_t>(n));
  return v;
}

LispObject call_nsubr_stacked(LispObject f, int n) {
  std::int32_t arity = nsubr_arity(f);
  if (n < arity) too_few_arguments();
  if (n > arity) too_many_arguments();
  LispObject* a = stack_contig_top(value_stack, static_cast<std::uint32_t>(n));
  LispObject v = NIL;
  if (!call_nsubr_entry(subr_entry(f), arity, a, v))
    assert_failed("nsubr call error in xapply", XSUBR_SOURCE, LINE_NSUBR_ARITY);
  stack_drop(value_stack, static_cast<std::uint32_t>(n));
  return v;
}

LispObject dispatch_general(LispObject d, LispObject f, bool xapply) {
  if (f == NIL) lisp_error("no function definition:", d);
  int n = arg_count;
  if (typep(f, TID_SSUBR)) return call_ssubr_stacked(f, n);
  if (typep(f, TID_NSUBR)) return call_nsubr_stacked(f, n);
  if (consp(f) && car_ref(f) == sym_lambda && !xapply && symbol_value(sym_no_xapp_lambda) == NIL)
    return apply_lambda_stacked(f);
  return apply_illegal_function_hook(f, "bad function: '");
}

}  // namespace

LispObject general_apply(LispObject d, LispObject f, bool xapply) {
  // Compiled code and the functions it calls may recurse through here.
  check_native_depth();
  GcProtect gp(d, f);
  const std::int16_t n = arg_count;
  const bool tracing = sys_trace_enabled && trace_hooks.entry != nullptr;
  bool traced = tracing && trace_hooks.entry(d, f, T);
  const bool profiled = xprofile_enabled && profile_entry(f);
  arg_count = n;  // the hooks may have called Lisp
  LispObject v = dispatch_general(d, f, xapply);
  if (profiled) {
    GcProtect gv(v);
    profile_exit();
  }
  if (tracing) {
    GcProtect gv(v);
    trace_hooks.exit(traced, v);
  }
  return v;
}

LispObject spread_apply_arguments() {
  LispObject list = stack_pop(value_stack);
  LispObject d = stack_pop(value_stack);
  GcProtect gp(list, d);
  int n = 0;
  LispObject p = list;
  for (; consp(p); p = cdr_ref(p)) {
    if (n == INT16_MAX) too_many_arguments();
    stack_push(value_stack, car_ref(p));
    ++n;
  }
  if (p != NIL) lisp_error("bad argument list tail:", p);
  arg_count = static_cast<std::int16_t>(n);
  return d;
}

// ---- Lisp functions ----------------------------------------------------------------

namespace {

LispObject lisp_xsubrp(LispObject o) { return lisp_bool(xsubrp(o)); }

LispObject lisp_make_xsubr(int argc, LispObject* argv) {
  check_argc(argc, 2, 3);
  LispObject module = module_arg(argv[0]);
  std::int32_t offset = fixnum_arg(argv[1]);
  LispObject name = argc > 2 ? argv[2] : NIL;
  if (name != NIL && !symbolp(name)) bad_type("symbolp", name);
  GcProtect gp(name);
  LispObject x = make_xsubr(module, offset);
  xsubr_of(x)->name = name;
  return x;
}

LispObject lisp_xsubr_module(LispObject x) { return xsubr_of(xsubr_arg(x))->module; }
LispObject lisp_xsubr_offs(LispObject x) { return make_fixnum(xsubr_of(xsubr_arg(x))->entry); }

LispObject lisp_fast_link(int argc, LispObject* argv) { return flip_switch(fast_link_enabled, argc, argv); }
LispObject lisp_xprofile(int argc, LispObject* argv) { return flip_switch(xprofile_enabled, argc, argv); }
LispObject lisp_xprofile_list() { return profile_list; }

}  // namespace

LISP_SUBR("xsubrp", lisp_xsubrp);
LISP_SUBR("make-xsubr", lisp_make_xsubr);
LISP_SUBR("xsubr-module", lisp_xsubr_module);
LISP_SUBR("xsubr-offs", lisp_xsubr_offs);
LISP_SUBR("fast-link", lisp_fast_link);
LISP_SUBR("_xprofile", lisp_xprofile);
LISP_SUBR("_xprofile-list", lisp_xprofile_list);
