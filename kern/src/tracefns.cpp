// The Lisp functions of the trace: the trace stack and its copies, the
// depth limit, backtrace, special frames around an apply, and the frame
// accessors.  Every accessor takes an optional last argument naming another
// stack to read (a copy made by `_trace-stack` or *error-trace-stack*).
#include "cons.h"
#include "err.h"
#include "eval.h"
#include "hash.h"
#include "inisym.h"
#include "stack.h"
#include "trace.h"

namespace {

// ---- arguments ---------------------------------------------------------------------

// The stack a walker reads: argument i when given and non-nil, else the
// trace stack.  A raw stack holds no Lisp objects, so it is refused as no
// stack at all.
LispObject stack_operand(int argc, LispObject* argv, int i) {
  if (i >= argc || argv[i] == NIL) return trace_stack;
  LispObject s = stack_arg(argv[i]);
  if (stack_raw(s)) bad_type("stackp", s);
  return s;
}

// A position: 1 .. size from the bottom, 0 for the top.
std::uint32_t position_arg(LispObject p, LispObject stack) {
  std::int32_t v = fixnum_arg(p);
  std::uint32_t size = stack_count(stack);
  if (v < 0 || static_cast<std::uint32_t>(v) > size || size == 0) bad_value("trace stack position:", p);
  return v == 0 ? size : static_cast<std::uint32_t>(v);
}

LispObject position_object(std::uint32_t p) {
  return p != 0 ? make_fixnum(static_cast<std::int32_t>(p)) : NIL;
}

// The frame at argument 0, read from the stack at argument `stack_at`.
struct FrameArg {
  LispObject stack;
  StackSlots slots;
  TraceFrame frame;
  FrameArg(int argc, LispObject* argv, int stack_at)
      : stack(stack_operand(argc, argv, stack_at)),
        slots(stack),
        frame(read_trace_frame(slots, position_arg(argv[0], stack))) {}
  LispObject word(std::uint32_t at) const { return trace_frame_word(slots, at); }
};

// The frame at argument 0 must be a special frame.
FrameArg special_frame_arg(int argc, LispObject* argv, int stack_at) {
  FrameArg a(argc, argv, stack_at);
  if (!a.frame.special) bad_value("trace stack position:", argv[0]);
  return a;
}

// ---- the stack and the limit ---------------------------------------------------------

// No argument: the trace stack itself; a stack: that stack, emptied and
// filled with a copy; any other non-nil value: a new copy.  The trace stack
// given as its own target is answered as it is: emptying it first would
// lose what it is to be copied from.
LispObject lisp_trace_stack(int argc, LispObject* argv) {
  check_argc(argc, 0, 1);
  LispObject target = argc == 1 ? argv[0] : NIL;
  if (target == NIL || target == trace_stack) return trace_stack;
  if (stackp(target)) {
    stack_empty(target);
  } else {
    target = make_stack(STACK_ORDINARY);
  }
  GcProtect gp(target);
  stack_copy_into(trace_stack, target);
  return target;
}

LispObject lisp_sys_trace_stack_limit(int argc, LispObject* argv) {
  check_argc(argc, 0, 1);
  std::uint32_t old = trace_depth_limit;
  if (argc == 1) {
    std::uint32_t limit = 0;
    if (argv[0] != NIL) {
      std::int32_t v = fixnum_arg(argv[0]);
      if (v < 0) bad_value("non-negative:", argv[0]);
      limit = static_cast<std::uint32_t>(v);
    }
    set_trace_depth_limit(limit);
  }
  return old != 0 ? make_fixnum(static_cast<std::int32_t>(old)) : NIL;
}

LispObject lisp_backtrace(int argc, LispObject* argv) {
  check_argc(argc, 0, 2);
  std::int32_t count = argc >= 1 && argv[0] != NIL ? fixnum_arg(argv[0]) : 0;
  backtrace(count, stack_operand(argc, argv, 1));
  return NIL;
}

// A special frame lies around the call for its duration; a jump out of the
// call leaves the frame to the context that cuts the trace stack back.
LispObject lisp_spec_traced_apply(int argc, LispObject* argv) {
  check_argc(argc, 4, 4);
  if (!keyword_name_p(argv[0])) bad_type("keywordp", argv[0]);
  if (!listp(argv[3])) bad_type("listp", argv[3]);
  trace_push_mark(argv[0], argv[1]);
  push_args(argv[3]);
  LispObject v = apply_stacked(argv[2]);
  GcProtect gp(v);
  trace_pop_mark();
  return v;
}

// ---- frame accessors ------------------------------------------------------------------

LispObject lisp_trace_frame_obj(int argc, LispObject* argv) {
  check_argc(argc, 1, 2);
  LispObject s = stack_operand(argc, argv, 1);
  return StackSlots(s).from_bottom(position_arg(argv[0], s) - 1);
}

LispObject lisp_trace_frame_next(int argc, LispObject* argv) {
  check_argc(argc, 1, 2);
  return position_object(FrameArg(argc, argv, 1).frame.next);
}

LispObject lisp_trace_frame_bind(int argc, LispObject* argv) {
  check_argc(argc, 1, 2);
  FrameArg a(argc, argv, 1);
  return a.word(a.frame.bind_at);
}

LispObject lisp_trace_frame_mark(int argc, LispObject* argv) {
  check_argc(argc, 1, 2);
  FrameArg a(argc, argv, 1);
  return a.frame.special ? a.word(a.frame.keyword_at) : NIL;
}

LispObject lisp_trace_frame_fun(int argc, LispObject* argv) {
  check_argc(argc, 1, 2);
  FrameArg a(argc, argv, 1);
  if (a.frame.special) return NIL;
  LispObject name = a.word(a.frame.name_at);
  return name != NIL ? name : a.word(a.frame.function_at);
}

LispObject lisp_trace_frame_proc(int argc, LispObject* argv) {
  check_argc(argc, 1, 2);
  FrameArg a(argc, argv, 1);
  return a.frame.special ? NIL : a.word(a.frame.function_at);
}

// The call's arguments in argument order, or an fsubr's form list.
LispObject frame_arguments(const FrameArg& a) {
  if (a.frame.argc < 0) return a.word(a.frame.args_at);
  LispObject list = NIL;
  GcProtect gp(list);
  for (std::int32_t i = a.frame.argc; i > 0; --i)
    list = cons(a.word(a.frame.args_at - static_cast<std::uint32_t>(i)), list);
  return list;
}

// Special frame: (keyword info bind-depth next).  Call frame: (bind-depth
// [name] function arguments [offset] next), the name only when the frame
// holds a name symbol, the offset only when it has a position slot.  Built
// from the end, so each word is read just before it is consed.
LispObject lisp_trace_frame_list(int argc, LispObject* argv) {
  check_argc(argc, 1, 2);
  FrameArg a(argc, argv, 1);
  const TraceFrame& f = a.frame;
  LispObject list = cons(position_object(f.next), NIL);
  GcProtect gp(list);
  if (f.special) {
    list = cons(a.word(f.bind_at), list);
    list = cons(a.word(f.info_at), list);
    return cons(a.word(f.keyword_at), list);
  }
  if (f.offset_at != 0) list = cons(a.word(f.offset_at), list);
  list = cons(frame_arguments(a), list);
  list = cons(a.word(f.function_at), list);
  if (a.word(f.name_at) != NIL) list = cons(a.word(f.name_at), list);
  return cons(a.word(f.bind_at), list);
}

// ---- special frames ----------------------------------------------------------------------

LispObject lisp_trace_special_frame_pos(int argc, LispObject* argv) {
  check_argc(argc, 2, 3);
  LispObject keyword = argv[0];
  if (keyword != NIL && !keyword_name_p(keyword)) bad_type("keywordp", keyword);
  LispObject s = stack_operand(argc, argv, 2);
  // Searching an empty stack from the top finds nothing.
  if (stack_count(s) == 0 && argv[1] == make_shortnum(0)) return NIL;
  StackSlots slots(s);
  for (std::uint32_t p = position_arg(argv[1], s); p != 0;) {
    TraceFrame f = read_trace_frame(slots, p);
    if (f.special && (keyword == NIL || trace_frame_word(slots, f.keyword_at) == keyword))
      return position_object(p);
    p = f.next;
  }
  return NIL;
}

LispObject lisp_trace_special_frame_mark(int argc, LispObject* argv) {
  check_argc(argc, 1, 2);
  FrameArg a = special_frame_arg(argc, argv, 1);
  return a.word(a.frame.keyword_at);
}

LispObject lisp_trace_special_frame_info(int argc, LispObject* argv) {
  check_argc(argc, 1, 2);
  FrameArg a = special_frame_arg(argc, argv, 1);
  return a.word(a.frame.info_at);
}

LispObject lisp_trace_special_frame_info_set(int argc, LispObject* argv) {
  check_argc(argc, 2, 3);
  FrameArg a = special_frame_arg(argc, argv, 2);
  a.slots.from_bottom(a.frame.info_at - 1) = argv[1];
  return argv[1];
}

}  // namespace

LISP_SUBR("_trace-stack", lisp_trace_stack);
LISP_SUBR("_sys-trace-stack-limit", lisp_sys_trace_stack_limit);
LISP_SUBR("backtrace", lisp_backtrace);
LISP_SUBR("_spec-traced-apply", lisp_spec_traced_apply);
LISP_SUBR("_trace-frame-obj", lisp_trace_frame_obj);
LISP_SUBR("_trace-frame-next", lisp_trace_frame_next);
LISP_SUBR("_trace-frame-list", lisp_trace_frame_list);
LISP_SUBR("_trace-frame-bind", lisp_trace_frame_bind);
LISP_SUBR("_trace-frame-mark", lisp_trace_frame_mark);
LISP_SUBR("_trace-frame-fun", lisp_trace_frame_fun);
LISP_SUBR("_trace-frame-proc", lisp_trace_frame_proc);
// The Lisp names of the special-frame functions abbreviate "special" as
// "spec"; callers know them by these names.
LISP_SUBR("_trace-spec-frame-pos", lisp_trace_special_frame_pos);
LISP_SUBR("_trace-spec-frame-mark", lisp_trace_special_frame_mark);
LISP_SUBR("_trace-spec-frame-info", lisp_trace_special_frame_info);
LISP_SUBR("_trace-spec-frame-info<-", lisp_trace_special_frame_info_set);
