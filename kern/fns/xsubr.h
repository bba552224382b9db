// Compiled functions: an xsubr names a module and the code offset of the
// function's entry instruction.  Also the general apply through which
// compiled code calls everything that is not compiled, the spreading of
// an argument list for APPLY, and the switches and records of the two
// services that hang on calls made from compiled code: fast linking of
// call sites to built-in functions and call profiling.
#pragma once
#include <cstdint>

#include "../dm/dm.h"

// The node (20 bytes).  name sits in word 2 as in every named function
// object, so the subr name accessors and the tracer read it alike.
struct Xsubr {
  NodeHeader header;
  LispObject name;    // a symbol or nil
  LispObject module;  // the module holding the code
  std::int32_t entry;  // 0 <= entry < code length of the module
};
static_assert(sizeof(Xsubr) == 20, "xsubr node layout");

inline Xsubr* xsubr_of(LispObject x) { return cage::at<Xsubr>(x); }
inline bool xsubrp(LispObject o) { return typep(o, TID_XSUBR); }

extern TypeDescriptor xsubr_type;
extern FixedPool xsubr_pool;

// A new xsubr named nil for the code at offset of module; signals "xsubr
// offset out of module:" with the offset unless 0 <= offset < code length.
LispObject make_xsubr(LispObject module, std::int32_t offset);

// Argument check "bad argument type: xsubrp o".
LispObject xsubr_arg(LispObject o);

// ---- switches ------------------------------------------------------------------------

// Both clear at start-up; set by `fast-link` and `_xprofile`.
extern bool fast_link_enabled;
extern bool xprofile_enabled;
extern LispObject sym_no_xapp_lambda;  // *no-xapp-lambda*

// ---- calls from compiled code ------------------------------------------------------

// Applies f, a function that is not compiled code, to the arg_count
// arguments on top of the value stack and removes them; d is the
// designator the call was made through (reported when f is nil).  With
// xapply set, or *no-xapp-lambda* non-nil, a lambda expression is not
// applied but goes to the illegal-function hook like any non-function.
LispObject general_apply(LispObject d, LispObject f, bool xapply);

// Pops an argument list and, below it, a function designator off the value
// stack, pushes the list's elements, sets arg_count and answers the
// designator.  A list that does not end in nil signals "bad argument list
// tail:" with the tail.
LispObject spread_apply_arguments();

// ---- profiling ---------------------------------------------------------------------

// The profile list: a stack of open entries (name time . children), the
// bottom one (%TOP-LEVEL% t0) set at start-up.
extern LispObject profile_list;
// Answers whether the call of f is profiled, and opens its entry if so:
// while a profiled call is open every call is, otherwise only those whose
// name symbol carries the profiled flag.
bool profile_entry(LispObject f);
// Closes the newest open entry: its time becomes the elapsed time and it
// becomes the first child of the entry below it.
void profile_exit();
// Run time less collection time, in milliseconds.
std::int32_t profile_clock();
