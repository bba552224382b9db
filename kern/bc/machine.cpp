// The interpreter loop of both byte-code machines, the calling sequence,
// return processing and frame set-up.
//
// Machine<false> is the L machine, Machine<true> the S machine.  They
// differ in how they reach the value stack (a cached top pointer, or the
// stack object itself), in which instructions they accept, and in the S
// machine's debugging steps; everything else is shared code.
//
// Control-stack words (raw, low 16 bits the action) are pushed in groups
// with the marker on top, and return processing pops a group at a time:
//   return frame   locals count, locals pointer, offset << 16 | 1
//                  (or locals count, locals pointer, offset, 2)
//   3 env chain on the save stack    4 module on the save stack
//   5 call outside this activation   6 drop the result
//   7 flip the S machine's trace flag   traced << 16 | 8 trace exit
//   9 profile exit   segment, 10 value-stack segment   11 activation entry
#include "machine.h"

#include <cstdint>
#include <cstring>

#include "../dm/dms.h"
#include "../dm/gc.h"
#include "../fns/lbox.h"
#include "../fns/lvector.h"
#include "../fns/module.h"
#include "../fns/xsubr.h"
#include "../io/reader.h"
#include "../io/stream.h"
#include "../src/bind.h"
#include "../src/cons.h"
#include "../src/err.h"
#include "../src/eval.h"
#include "../src/hash.h"
#include "../src/host.h"
#include "../src/inisym.h"
#include "../src/location.h"
#include "../src/nstack.h"
#include "../src/stack.h"
#include "../src/symbol.h"
#include "../src/trace.h"
#include "opcodes.h"

LispObject current_module = NIL;
GC_PROTECT_STATIC(current_module);

namespace {

DEFSSYM(sym_locals_separator, "/");

enum ControlWord : std::uint32_t {
  CW_RESUME = 1,
  CW_RESUME_LONG = 2,
  CW_ENV = 3,
  CW_MODULE = 4,
  CW_OUTSIDE = 5,
  CW_DROP = 6,
  CW_TRACE_FLIP = 7,
  CW_TRACE_EXIT = 8,
  CW_PROFILE = 9,
  CW_SEGMENT = 10,
  CW_ENTRY = 11,
};

// Calling-sequence flags, as CALLF and CALLSYMF encode them.
enum CallFlag : unsigned { CF_RESULT = 1, CF_XAPPLY = 2, CF_DIRECT = 4 };

constexpr std::int32_t L_BREAK_POLL = 8192;
constexpr std::int32_t S_BREAK_POLL = 512;
// Free value-stack slots a function entry makes sure of.
constexpr std::uint32_t ENTRY_VALUE_RESERVE = 512;
// The longest fixed-length instruction: below this distance from the end
// of the code no instruction needs its own bounds check.
constexpr std::uint32_t MAX_FIXED_LENGTH = 6;

constexpr const char* MACHINE_SOURCE = "KERN\\BC\\MACHINE";
constexpr int LINE_XNCALL = 1;
constexpr int LINE_CCALL = 2;

// The length of each fixed-length instruction by opcode, 1 for the others
// (their operands are checked as they are read).
struct FixedLengths {
  std::uint8_t at[128];
  constexpr FixedLengths() : at{} {
    for (int op = 0; op < 128; ++op) at[op] = 1;
  }
};
const FixedLengths fixed_length_table = [] {
  FixedLengths t;
  for (int op = 1; op <= MAX_OPCODE; ++op)
    if (instructions[op].length != 0) t.at[op] = instructions[op].length;
  return t;
}();
const std::uint8_t* const fixed_lengths = fixed_length_table.at;

inline void cpush(std::uint32_t w) { stack_push(control_stack, w); }
inline std::uint32_t cpop() { return stack_pop(control_stack); }

// The words of a call's return frame and segment marker, with one room
// check: the common call pushes exactly these.
// Answers false, having pushed nothing, when the frame needs the general
// push below (no room in the top segment, or a long resume offset).
inline bool cpush_call_frame_fast(std::uint32_t count, std::uint32_t locals, std::uint32_t resume, std::uint32_t seg) {
  StackSegment* g = stack_segment(stack_node(control_stack)->top);
  if (resume > 0xFFFF || g->end - g->free < 20) [[unlikely]]
    return false;
  std::uint32_t* w = cage::at<std::uint32_t>(g->free);
  w[0] = count;
  w[1] = locals;
  w[2] = resume << 16 | 1;  // CW_RESUME
  w[3] = seg;
  w[4] = 10;  // CW_SEGMENT
  g->free += 20;
  return true;
}

inline void cpush_call_frame(std::uint32_t count, std::uint32_t locals, std::uint32_t resume, std::uint32_t seg) {
  if (cpush_call_frame_fast(count, locals, resume, seg)) return;
  cpush(count);
  cpush(locals);
  if (resume <= 0xFFFF) {
    cpush(resume << 16 | 1);
  } else {
    cpush(resume);
    cpush(2);
  }
  cpush(seg);
  cpush(10);
}

[[noreturn, gnu::cold]] void value_underflow() { lisp_error("value stack underflow in byte code"); }
[[noreturn, gnu::cold]] void bad_literal_index(std::uint32_t i) {
  lisp_error("literal index outside its module:", make_fixnum(static_cast<std::int32_t>(i)));
}
[[noreturn, gnu::cold]] void bad_local_index(std::uint32_t i) {
  lisp_error("local index outside its frame:", make_fixnum(static_cast<std::int32_t>(i)));
}
[[noreturn, gnu::cold]] void bad_entry(const char* msg, std::uint32_t h) {
  lisp_error(msg, make_fixnum(static_cast<std::int32_t>(h)));
}

// ---- the value stack ------------------------------------------------------------------
//
// Both views keep a floor: the depth the activation started at less its
// arguments.  Values below it belong to native frames outside, and a pop
// that would reach them is an error.

// The L machine's view: the top pointer and the bounds of the top segment
// in registers.  While it runs, the stack carries STK_CACHED and its free
// pointer is stale; sync() writes the pointer back before anything that
// may allocate, signal, call out or look at the stack, reload() takes it
// up again afterwards (the callee may have changed segments).
class CachedValues {
 public:
  explicit CachedValues(std::uint32_t floor) : floor_(floor) { reload(); }

  void reload() {
    HotStack& h = hot_stacks[HOT_VALUE];
    StackSegment* g = h.seg;
    sp_ = cage::at<LispObject>(g->free);
    hi_ = cage::at<LispObject>(g->end);
    LispObject* base = cage::at<LispObject>(h.slots);
    std::uint32_t below = h.node->below;
    lo_ = floor_ > below ? base + (floor_ - below) : base;
    if (lo_ > sp_) lo_ = sp_;
    value_stack_top_cell = g->free;
    h.node->flags |= STK_CACHED;
  }
  void sync() {
    HotStack& h = hot_stacks[HOT_VALUE];
    h.seg->free = cage::off(sp_);
    value_stack_top_cell = h.seg->free;
    h.node->flags &= static_cast<std::uint16_t>(~STK_CACHED);
  }

  // The address of the deepest of the top n values, all in the top segment.
  LispObject* need(std::uint32_t n) {
    if (static_cast<std::uint32_t>(sp_ - lo_) >= n) [[likely]]
      return sp_ - n;
    return need_slow(n);
  }
  void push(LispObject v) {
    if (sp_ == hi_) [[unlikely]]
      return push_slow(v);
    *sp_++ = v;
  }
  LispObject pop() {
    sp_ = need(1);
    return *sp_;
  }
  LispObject& top() { return *need(1); }
  // Only after need(n).
  void drop(std::uint32_t n) { sp_ -= n; }
  // Whether n more values fit in the top segment.
  bool fast_room(std::uint32_t n) const { return static_cast<std::uint32_t>(hi_ - sp_) >= n; }
  std::uint32_t floor() const { return floor_; }

 private:
  [[gnu::noinline]] LispObject* need_slow(std::uint32_t n) {
    sync();
    if (std::int64_t{stack_count(value_stack)} - floor_ < n) value_underflow();
    stack_contig_top(value_stack, n);
    reload();
    return sp_ - n;
  }
  [[gnu::noinline]] void push_slow(LispObject v) {
    sync();
    stack_push(value_stack, v);
    reload();
  }

  LispObject* sp_ = nullptr;
  LispObject* lo_ = nullptr;
  LispObject* hi_ = nullptr;
  std::uint32_t floor_;
};

// The S machine's view: every operation goes through the stack object.
class DirectValues {
 public:
  explicit DirectValues(std::uint32_t floor) : floor_(floor) {}
  void reload() {}
  void sync() {}
  LispObject* need(std::uint32_t n) {
    if (std::int64_t{stack_count(value_stack)} - floor_ < n) value_underflow();
    return stack_contig_top(value_stack, n);
  }
  void push(LispObject v) { stack_push(value_stack, v); }
  LispObject pop() {
    need(1);
    return stack_pop(value_stack);
  }
  LispObject& top() { return *need(1); }
  void drop(std::uint32_t n) { stack_drop(value_stack, n); }
  bool fast_room(std::uint32_t) const { return false; }
  std::uint32_t floor() const { return floor_; }

 private:
  std::uint32_t floor_;
};

// Pops the saved segment of a call's marker 10: when the callee left the
// value stack in a newer segment, its result moves back down to the one
// that was current at the call.  A segment no longer in the chain (code
// that popped below its frame) is left alone.
void return_to_segment(std::uint32_t seg) {
  StackNode* n = stack_node(value_stack);
  if (n->top == seg) return;
  std::uint32_t s = stack_segment(n->top)->link;
  for (int steps = 0; s != 0 && s != seg && steps < 8; ++steps) s = stack_segment(s)->link;
  if (s != seg || stack_count(value_stack) == 0) return;
  LispObject v = stack_pop(value_stack);
  if (stack_node(value_stack)->top != seg) stack_restore_top(value_stack, cage::at<LispObject>(stack_segment(seg)->free));
  stack_push(value_stack, v);
}

// ---- arithmetic -------------------------------------------------------------------------

[[noreturn, gnu::cold]] void not_fixnum(const char* pred, LispObject o) { bad_type(pred, o); }

inline std::int32_t fixnum_operand(LispObject o, const char* pred) {
  if (shortnump(o)) [[likely]]
    return shortnum_value(o);
  if (longnump(o)) return fixnum_value(o);
  not_fixnum(pred, o);
}

inline std::uint32_t wrap(std::int64_t v) { return static_cast<std::uint32_t>(v); }

// The 32-bit two's complement result of an arithmetic instruction.
std::int32_t arithmetic(std::uint8_t op, std::int32_t a, std::int32_t b) {
  switch (op) {
    case OP_ADD:
      return static_cast<std::int32_t>(wrap(std::int64_t{a} + b));
    case OP_SUB:
      return static_cast<std::int32_t>(wrap(std::int64_t{a} - b));
    case OP_MUL:
      return static_cast<std::int32_t>(wrap(std::int64_t{a} * b));
    case OP_DIV:
      if (b == 0) lisp_error("divide by zero (fixnum)");
      if (b == -1) return static_cast<std::int32_t>(wrap(-std::int64_t{a}));
      return a / b;
    case OP_MOD:
      if (b == 0) lisp_error("modulo by zero (fixnum)");
      if (b == -1) return 0;
      return a % b;
    default:
      return 0;
  }
}

bool comparison(std::uint8_t op, std::int32_t a, std::int32_t b) {
  switch (op) {
    case OP_GT:
      return a > b;
    case OP_LT:
      return a < b;
    case OP_GE:
      return a >= b;
    default:
      return a <= b;
  }
}

// ---- the machine -------------------------------------------------------------------------

template <bool S>
class Machine {
  using Values = std::conditional_t<S, DirectValues, CachedValues>;

 public:
  // Takes the arg_count arguments on top of the value stack as x's.
  explicit Machine(LispObject x);
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  LispObject run();

 private:
  // ---- state ----
  LispObject module_ = NIL;
  std::uint8_t* code_ = nullptr;
  std::uint32_t code_length_ = 0;
  std::uint32_t safe_end_ = 0;  // below it every fixed-length instruction fits
  LispObject* literals_ = nullptr;
  std::uint32_t literal_count_ = 0;
  std::uint32_t pc_ = 0;
  LispObject* locals_ = nullptr;
  std::uint32_t local_count_ = 0;
  bool trace_local_ = false;  // S: the local trace flag

  const LispObject saved_module_;
  const std::uint32_t locals_depth_;
  const std::uint32_t bind_floor_;
  Values vs_;
  LispObject result_ = NIL;

  void load_module(LispObject m) {
    module_ = m;
    current_module = m;
    code_ = module_code(m);
    code_length_ = static_cast<std::uint32_t>(module_code_length(m));
    safe_end_ = code_length_ > MAX_FIXED_LENGTH ? code_length_ - MAX_FIXED_LENGTH + 1 : 0;
    literals_ = module_literals(m);
    literal_count_ = module_of(m)->lit_count;
  }

  // ---- operands ----
  std::uint8_t u8(std::uint32_t k) const { return code_[pc_ + k]; }
  std::uint16_t u16(std::uint32_t k) const { return code_u16(code_ + pc_ + k); }
  LispObject& literal(std::uint32_t i) {
    if (i >= literal_count_) [[unlikely]]
      bad_literal_index(i);
    return literals_[i];
  }
  LispObject symbol_literal(std::uint32_t i) {
    LispObject s = literal(i);
    if (!symbolp(s)) [[unlikely]]
      bad_type("symbolp", s);
    return s;
  }
  LispObject& local(std::uint32_t i) {
    if (i >= local_count_) [[unlikely]]
      bad_local_index(i);
    return locals_[i];
  }
  LispObject& env_item(std::uint32_t depth, std::uint32_t index);
  std::uint32_t relative(std::uint32_t length, std::int32_t rel) const {
    return pc_ + length + static_cast<std::uint32_t>(rel);
  }

  // ---- fetching ----
  [[gnu::noinline]] void check_fetch();
  [[noreturn, gnu::noinline, gnu::cold]] void bad_instruction(std::uint8_t byte);
  std::uint32_t variable_length();
  void poll_break();

  // ---- calls ----
  void call(LispObject d, int argc, unsigned flags);
  bool quick_call(LispObject d, int argc, unsigned flags);
  void general_sequence(LispObject d, int argc, unsigned flags);
  bool tail_call(LispObject d, int argc);
  void general_call(LispObject d, LispObject f, unsigned flags);
  LispObject run_other_machine(LispObject x);
  void push_return_frame(std::uint32_t resume);
  void push_call_markers(LispObject d, LispObject f, LispObject env, unsigned flags);
  void enter_callee(LispObject x, bool tail);
  bool return_processing();
  bool quick_return();
  void linkcall();
  void native_call(std::uint8_t op);
  void ccall();

  // ---- frames ----
  void enter(bool env_frame);
  bool quick_enter();
  bool quick_leave();
  void enter_dynamic();
  void leave_frame();
  void reserve_values();
  void unbind_bindings(std::uint32_t n);

  // ---- the S machine's debugging ----
  void function_entry_trace();
  void after_function_entry(bool breakpoint);
  void stepping_point(std::uint32_t at, int reason);
  void record_position() {
    if (S && trace_local_) store_trace_position(pc_);
  }

  // ---- instruction groups ----
  void binary_fixnum(std::uint8_t op);
  void unary_fixnum(std::uint8_t op);
  void make_list(std::uint32_t n);
  void make_vector_of(std::uint32_t n);
  void make_xsubr_instruction();
  void read_literal(std::uint32_t length);
  void push_strings(std::uint32_t length);
  void push_symbols(std::uint32_t length, bool autolisp);
  void make_module_instruction(std::uint32_t length, bool wide);
  void set_module_literal(std::uint32_t index);
  void fill_module_literals(std::uint32_t first, std::uint32_t count);
  void set_global(LispObject s);
  void define_global(LispObject s, bool constant);
  void push_environment_location(std::uint32_t depth, std::uint32_t index);
  void make_closure_instruction(std::uint32_t lit);
  bool apply_instruction(bool tail);
  void loop_instruction(std::uint32_t n, std::uint32_t target);
  void local_call(std::uint32_t argc, std::uint32_t target, bool drop, std::uint32_t length);
};

// ---- activation --------------------------------------------------------------------------

inline std::uint32_t argument_floor() {
  std::int64_t floor = std::int64_t{stack_count(value_stack)} - (arg_count > 0 ? arg_count : 0);
  return floor > 0 ? static_cast<std::uint32_t>(floor) : 0;
}

template <bool S>
Machine<S>::Machine(LispObject x)
    : saved_module_(current_module),
      locals_depth_(stack_count(locals_stack)),
      bind_floor_(bind_depth()),
      vs_(argument_floor()) {
  vs_.sync();
  cpush(CW_ENTRY);
  LispObject m = xsubr_of(x)->module;
  load_module(m);
  pc_ = S ? 0 : static_cast<std::uint32_t>(xsubr_of(x)->entry);
  vs_.reload();
}

// However the activation ends, the current module comes back; a normal
// end also gives back what malformed code may have left behind (a jump has
// cut the stacks already).
template <bool S>
Machine<S>::~Machine() {
  // After a jump the context has written the top back and cut the stack;
  // a stale pointer must not be written over that.
  if (stack_node(value_stack)->flags & STK_CACHED) vs_.sync();
  current_module = saved_module_;
  if (stack_count(locals_stack) > locals_depth_) stack_cut(locals_stack, locals_depth_);
  if (bind_depth() > bind_floor_) unbind_to(bind_floor_);
  if (stack_count(value_stack) > vs_.floor()) stack_cut(value_stack, vs_.floor());
}

// ---- fetching ---------------------------------------------------------------------------

template <bool S>
void Machine<S>::check_fetch() {
  if (pc_ >= code_length_) {
    vs_.sync();
    lisp_error("byte code offset outside its module:", make_fixnum(static_cast<std::int32_t>(pc_)));
  }
  const Instruction* in = instruction(code_[pc_] & ~BREAKPOINT_BIT);
  if (in == nullptr || in->length == 0) return;  // checked by the dispatch and the instruction
  if (pc_ + in->length > code_length_) {
    vs_.sync();
    lisp_error("byte code instruction runs past the end of its module:", make_fixnum(static_cast<std::int32_t>(pc_)));
  }
}

template <bool S>
void Machine<S>::bad_instruction(std::uint8_t byte) {
  vs_.sync();
  if (S && trace_local_) store_trace_position(pc_);
  LispObject top = stack_count(value_stack) > vs_.floor() ? stack_top(value_stack) : NIL;
  write_run_state(module_, pc_, top);
  lisp_error(S ? "bad xsubr(S) instruction (offs code): " : "bad xsubr(L) instruction (offs code): ",
             make_fixnum(static_cast<std::int32_t>(pc_)), make_fixnum(byte));
}

template <bool S>
std::uint32_t Machine<S>::variable_length() {
  std::uint32_t n = instruction_length(code_, code_length_, pc_);
  if (n == 0) {
    vs_.sync();
    lisp_error("byte code instruction runs past the end of its module:", make_fixnum(static_cast<std::int32_t>(pc_)));
  }
  return n;
}

template <bool S>
void Machine<S>::poll_break() {
  vs_.sync();
  if (S) {
    if (host_user_break()) debug_step(module_, pc_, -1, trace_local_);
  } else if (host_user_break()) {
    LispObject top = stack_count(value_stack) > vs_.floor() ? stack_top(value_stack) : NIL;
    write_run_state(module_, pc_, top);
    stack_push(save_stack, module_);
    keyboard_break(false);
    stack_pop(save_stack);
    current_module = module_;
  }
  vs_.reload();
}

// ---- environment frames -----------------------------------------------------------------

template <bool S>
LispObject& Machine<S>::env_item(std::uint32_t depth, std::uint32_t index) {
  LispObject frame = env_chain;
  for (std::uint32_t i = 0; i < depth && consp(frame); ++i) frame = cdr_ref(frame);
  if (!consp(frame) || !vectorp(car_ref(frame))) {
    vs_.sync();
    lisp_error("environment frame out of reach:", make_fixnum(static_cast<std::int32_t>(depth)));
  }
  LispObject v = car_ref(frame);
  if (index >= static_cast<std::uint32_t>(vector_length(v))) {
    vs_.sync();
    lisp_error("environment index outside its frame:", make_fixnum(static_cast<std::int32_t>(index)));
  }
  return vector_elt(v, static_cast<std::int32_t>(index));
}

// ---- frames ---------------------------------------------------------------------------------

template <bool S>
void Machine<S>::reserve_values() {
  vs_.sync();
  stack_reserve(value_stack, ENTRY_VALUE_RESERVE);
  vs_.reload();
}

// ENTER with required and optional parameters only and no environment:
// the locals go into the locals stack's top segment and the arguments come
// straight off the cached top, when both have room.  Answers false, having
// done nothing, otherwise.
template <bool S>
bool Machine<S>::quick_enter() {
  if constexpr (S) return false;
  const std::uint32_t nreq = u8(2), npos = u8(3), flags = u8(4);
  const std::uint32_t nloc = u8(1) + 256 * (flags >> 1);
  const int n = arg_count;
  if ((flags & 1) || env_chain != NIL || static_cast<std::uint32_t>(n) < nreq ||
      static_cast<std::uint32_t>(n) > npos || npos > nloc || !vs_.fast_room(ENTRY_VALUE_RESERVE))
    return false;
  StackSegment* g = stack_segment(stack_node(locals_stack)->top);
  if (g->end - g->free < 4 * nloc) return false;
  LispObject* args = vs_.need(static_cast<std::uint32_t>(n));
  LispObject* l = cage::at<LispObject>(g->free);
  for (int i = 0; i < n; ++i) l[i] = args[i];
  for (std::uint32_t i = static_cast<std::uint32_t>(n); i < nloc; ++i) l[i] = NIL;
  g->free += 4 * nloc;
  vs_.drop(static_cast<std::uint32_t>(n));
  locals_ = l;
  local_count_ = nloc;
  return true;
}

// ENTER and ENTERENV: the arguments become the function's first locals.
template <bool S>
void Machine<S>::enter(bool env_frame) {
  const std::uint32_t nreq = u8(2), npos = u8(3), flags = u8(4);
  const std::uint32_t nloc = u8(1) + 256 * (flags >> 1);
  const bool rest = (flags & 1) != 0;
  vs_.sync();
  if (nreq > npos || npos + (rest ? 1 : 0) > nloc) lisp_error("bad function entry operands (locals required positional):",
                                                         make_fixnum(static_cast<std::int32_t>(nloc)),
                                                         make_fixnum(static_cast<std::int32_t>(npos)));
  const int n = arg_count;
  if (n < static_cast<int>(nreq)) too_few_arguments();
  if (!rest && n > static_cast<int>(npos)) too_many_arguments();
  vs_.reload();
  vs_.need(static_cast<std::uint32_t>(n));
  vs_.sync();
  if (env_frame) {
    LispObject v = make_vector(static_cast<std::int32_t>(nloc), NIL);
    GcProtect gp(v);
    env_chain = cons(v, env_chain);
    locals_ = vector_elements(v);
  } else {
    if (env_chain != NIL) env_chain = cons(NIL, env_chain);
    locals_ = stack_push_nils(locals_stack, nloc);
  }
  local_count_ = nloc;
  LispObject* args = stack_contig_top(value_stack, static_cast<std::uint32_t>(n));
  std::uint32_t copied = static_cast<std::uint32_t>(n) < npos ? static_cast<std::uint32_t>(n) : npos;
  if (rest) {
    LispObject list = NIL;
    GcProtect gp(list);
    for (int i = n; i > static_cast<int>(npos);) {
      list = cons(args[--i], list);
    }
    locals_[npos] = list;
  }
  for (std::uint32_t i = 0; i < copied; ++i) locals_[i] = args[i];
  stack_drop(value_stack, static_cast<std::uint32_t>(n));
  stack_reserve(value_stack, ENTRY_VALUE_RESERVE);
  vs_.reload();
}

// ENTERDYN: the parameters of a parameter list are bound dynamically, and
// the symbols after "/" to nil.
template <bool S>
void Machine<S>::enter_dynamic() {
  LispObject params = literal(u16(1));
  vs_.sync();
  if (env_chain != NIL) {
    cpush(CW_ENV);
    stack_push(save_stack, env_chain);
    env_chain = NIL;
  }
  GcProtect gp(params);
  int count = 0;
  LispObject p = params;
  for (; consp(p) && car_ref(p) != sym_locals_separator; p = cdr_ref(p)) ++count;
  if (consp(p)) {
    for (p = cdr_ref(p); consp(p); p = cdr_ref(p)) bind(car_ref(p), NIL);
  }
  if (p != NIL) lisp_error("bad tail of lambda formal arguments list:", p);
  const int n = arg_count;
  if (n < count) too_few_arguments();
  if (n > count) too_many_arguments();
  if (std::int64_t{stack_count(value_stack)} - vs_.floor() < n) value_underflow();
  LispObject* args = stack_contig_top(value_stack, static_cast<std::uint32_t>(n));
  p = params;
  for (int i = 0; i < n; ++i, p = cdr_ref(p)) bind(car_ref(p), args[i]);
  stack_drop(value_stack, static_cast<std::uint32_t>(n));
  locals_ = nullptr;
  local_count_ = 0;
  stack_reserve(value_stack, ENTRY_VALUE_RESERVE);
  vs_.reload();
}

// Leave frame when the frame lies in the locals stack's top segment and
// there is no environment, as it usually does.
template <bool S>
bool Machine<S>::quick_leave() {
  if (env_chain != NIL || locals_ == nullptr) return false;
  std::uint32_t top = stack_node(locals_stack)->top;
  std::uint32_t at = cage::off(locals_);
  StackSegment* g = stack_segment(top);
  if (at < segment_slots(top) || at > g->free || (at - segment_slots(top)) % 4 != 0) return false;
  g->free = at;
  locals_ = nullptr;
  local_count_ = 0;
  return true;
}

template <bool S>
void Machine<S>::leave_frame() {
  bool own_vector = consp(env_chain) && car_ref(env_chain) != NIL;
  if (!own_vector && locals_ != nullptr) {
    vs_.sync();
    stack_restore_top(locals_stack, locals_);
    vs_.reload();
  }
  if (consp(env_chain)) env_chain = cdr_ref(env_chain);
  locals_ = nullptr;
  local_count_ = 0;
}

template <bool S>
void Machine<S>::unbind_bindings(std::uint32_t n) {
  std::uint32_t depth = bind_depth();
  if (std::int64_t{depth} - 2 * std::int64_t{n} < bind_floor_) {
    vs_.sync();
    lisp_error("unbinding more than compiled code has bound:", make_fixnum(static_cast<std::int32_t>(n)));
  }
  vs_.sync();
  unbind_to(depth - 2 * n);
  vs_.reload();
}

// ---- calls ----------------------------------------------------------------------------------

template <bool S>
void Machine<S>::push_return_frame(std::uint32_t resume) {
  cpush(local_count_);
  cpush(locals_ != nullptr ? cage::off(locals_) : 0);
  if (resume <= 0xFFFF) {
    cpush(resume << 16 | CW_RESUME);
  } else {
    cpush(resume);
    cpush(CW_RESUME_LONG);
  }
}

// Steps shared by calls and tail calls: trace, profile and environment.
template <bool S>
void Machine<S>::push_call_markers(LispObject d, LispObject f, LispObject env, unsigned flags) {
  const std::int16_t n = arg_count;
  if (!(flags & CF_RESULT)) cpush(CW_DROP);
  if (sys_trace_enabled && trace_hooks.entry != nullptr) {
    bool traced = trace_hooks.entry(d, f, T);
    cpush((traced ? 1u : 0u) << 16 | CW_TRACE_EXIT);
  }
  if (xprofile_enabled && profile_entry(f)) cpush(CW_PROFILE);
  if (env != NIL) {
    cpush(CW_ENV);
    stack_push(save_stack, env_chain);
    env_chain = env;
  }
  arg_count = n;
}

template <bool S>
LispObject Machine<S>::run_other_machine(LispObject x) {
  stack_push(save_stack, module_);
  LispObject r = Machine<!S>(x).run();
  load_module(stack_pop(save_stack));
  return r;
}

// The callee x runs in this activation from its entry instruction.
template <bool S>
void Machine<S>::enter_callee(LispObject x, bool tail) {
  LispObject m = xsubr_of(x)->module;
  if (m != module_) {
    bool chained = tail && stack_count(control_stack) > 0 && (stack_top(control_stack) & 0xFFFF) == CW_MODULE;
    if (!chained) {
      cpush(CW_MODULE);
      stack_push(save_stack, module_);
    }
    load_module(m);
  }
  if (!tail) {
    cpush(hot_stacks[HOT_VALUE].node->top);
    cpush(CW_SEGMENT);
  }
  pc_ = static_cast<std::uint32_t>(xsubr_of(x)->entry);
  locals_ = nullptr;
  local_count_ = 0;
}

// The function to call: a symbol stands for its value unless the call is
// direct; a closure opens into its procedure and environment.
struct Callee {
  LispObject function;  // what the designator named
  LispObject xsubr;     // compiled code to run, or nil
  LispObject env;
};

inline Callee resolve_callee(LispObject d, unsigned flags) {
  LispObject f = !(flags & CF_DIRECT) && symbolp(d) ? symbol_value(d) : d;
  if (closurep(f)) {
    LispObject p = closure_procedure(f);
    if (!xsubrp(p)) lisp_error("bad closure procedure:", p);
    return {f, p, closure_environment(f)};
  }
  if (xsubrp(f)) return {f, f, NIL};
  return {f, NIL, NIL};
}

template <bool S>
void Machine<S>::call(LispObject d, int argc, unsigned flags) {
  if (!quick_call(d, argc, flags)) general_sequence(d, argc, flags);
}

template <bool S>
bool Machine<S>::quick_call(LispObject d, int argc, unsigned flags) {
  arg_count = static_cast<std::int16_t>(argc);
  // The common call: a compiled function of this module, its result
  // wanted, nothing traced or profiled.  Nothing here can allocate but a
  // control-stack segment, and nothing needs protecting then: the callee
  // is a literal's value or on the way from the value stack to the module.
  if ((flags & CF_RESULT) && !sys_trace_enabled && !xprofile_enabled) {
    LispObject f = !(flags & CF_DIRECT) && symbolp(d) ? symbol_value(d) : d;
    if (xsubrp(f) && xsubr_of(f)->module == module_) [[likely]] {
      const std::uint32_t seg = hot_stacks[HOT_VALUE].node->top;
      const std::uint32_t locals = locals_ != nullptr ? cage::off(locals_) : 0;
      if (!cpush_call_frame_fast(local_count_, locals, pc_, seg)) {
        // A new control-stack segment may collect: the value stack must
        // show its true top first.
        vs_.sync();
        cpush_call_frame(local_count_, locals, pc_, seg);
        vs_.reload();
      }
      pc_ = static_cast<std::uint32_t>(xsubr_of(f)->entry);
      locals_ = nullptr;
      local_count_ = 0;
      return true;
    }
  }
  return false;
}

template <bool S>
void Machine<S>::general_sequence(LispObject d, int argc, unsigned flags) {
  vs_.sync();
  GcProtect gd(d);
  Callee c = resolve_callee(d, flags);
  if (c.xsubr == NIL) return general_call(d, c.function, flags);
  GcProtect gp(c.function, c.xsubr, c.env);
  const bool here = sis_module_p(xsubr_of(c.xsubr)->module) == S;
  if (here) {
    push_return_frame(pc_);
  } else {
    cpush(CW_OUTSIDE);
  }
  push_call_markers(d, c.function, c.env, flags);
  if (!here) {
    LispObject r = run_other_machine(c.xsubr);
    vs_.reload();
    vs_.push(r);
    if (return_processing()) lisp_error("byte code returned past its activation");
    return;
  }
  enter_callee(c.xsubr, false);
  vs_.reload();
}

template <bool S>
void Machine<S>::general_call(LispObject d, LispObject f, unsigned flags) {
  cpush(CW_OUTSIDE);
  stack_push(save_stack, module_);
  LispObject r = general_apply(d, f, (flags & CF_XAPPLY) != 0);
  load_module(stack_pop(save_stack));
  cpop();
  vs_.reload();
  if (flags & CF_RESULT) vs_.push(r);
}

// The current frame has been left.  Answers true when execution goes on
// at the callee's entry; false when the callee ran outside this activation
// and its result is on the value stack for return processing.
template <bool S>
bool Machine<S>::tail_call(LispObject d, int argc) {
  arg_count = static_cast<std::int16_t>(argc);
  vs_.sync();
  GcProtect gd(d);
  Callee c = resolve_callee(d, 0);
  if (c.xsubr == NIL) {
    general_call(d, c.function, CF_RESULT);
    return false;
  }
  GcProtect gp(c.function, c.xsubr, c.env);
  push_call_markers(d, c.function, c.env, CF_RESULT);
  if (sis_module_p(xsubr_of(c.xsubr)->module) != S) {
    LispObject r = run_other_machine(c.xsubr);
    vs_.reload();
    vs_.push(r);
    return false;
  }
  enter_callee(c.xsubr, true);
  vs_.reload();
  return true;
}

// The return of the common call: the segment marker of an unchanged
// segment over a short return frame.  Answers false, having done nothing,
// for anything else.
template <bool S>
bool Machine<S>::quick_return() {
  std::uint32_t top = stack_node(control_stack)->top;
  StackSegment* g = stack_segment(top);
  if (g->free - segment_slots(top) < 20) return false;
  const std::uint32_t* w = cage::at<std::uint32_t>(g->free - 20);
  if (w[4] != CW_SEGMENT || w[3] != hot_stacks[HOT_VALUE].node->top || (w[2] & 0xFFFF) != CW_RESUME) return false;
  pc_ = w[2] >> 16;
  locals_ = w[1] != 0 ? cage::at<LispObject>(w[1]) : nullptr;
  local_count_ = w[0];
  g->free -= 20;
  return true;
}

// Pops control words until one resumes execution (answers false) or ends
// the activation (answers true, with the result in result_).
template <bool S>
bool Machine<S>::return_processing() {
  for (;;) {
    std::uint32_t w = cpop();
    switch (w & 0xFFFF) {
      case CW_RESUME:
        locals_ = nullptr;
        if (std::uint32_t p = cpop(); p != 0) locals_ = cage::at<LispObject>(p);
        local_count_ = cpop();
        pc_ = w >> 16;
        return false;
      case CW_RESUME_LONG: {
        std::uint32_t resume = cpop();
        locals_ = nullptr;
        if (std::uint32_t p = cpop(); p != 0) locals_ = cage::at<LispObject>(p);
        local_count_ = cpop();
        pc_ = resume;
        return false;
      }
      case CW_ENV:
        env_chain = stack_pop(save_stack);
        break;
      case CW_MODULE:
        load_module(stack_pop(save_stack));
        break;
      case CW_DROP:
        vs_.pop();
        break;
      case CW_TRACE_FLIP:
        if (!S) return false;
        trace_local_ = !trace_local_;
        break;
      case CW_TRACE_EXIT: {
        LispObject v = vs_.top();
        vs_.sync();
        stack_push(save_stack, module_);
        trace_hooks.exit((w >> 16) != 0, v);
        stack_pop(save_stack);
        current_module = module_;
        vs_.reload();
        break;
      }
      case CW_PROFILE:
        vs_.sync();
        profile_exit();
        vs_.reload();
        break;
      case CW_SEGMENT: {
        std::uint32_t seg = cpop();
        if (hot_stacks[HOT_VALUE].node->top == seg) [[likely]]
          break;
        vs_.sync();
        return_to_segment(seg);
        vs_.reload();
        break;
      }
      case CW_ENTRY:
        result_ = vs_.pop();
        return true;
      default:  // CW_OUTSIDE and anything else resume at the current pc
        return false;
    }
  }
}

template <bool S>
void Machine<S>::linkcall() {
  const std::uint8_t argc = u8(1);
  LispObject d = literal(u16(2));
  if (fast_link_enabled && u16(4) != 0) {
    LispObject f = symbolp(d) ? symbol_value(d) : d;
    std::uint8_t bp = code_[pc_] & BREAKPOINT_BIT;
    std::uint8_t* at = code_ + pc_;
    if (typep(f, TID_SSUBR) || typep(f, TID_NSUBR)) {
      if (typep(f, TID_NSUBR)) {
        vs_.sync();
        if (argc < nsubr_arity(f)) too_few_arguments();
        if (argc > nsubr_arity(f)) too_many_arguments();
      }
      std::uint32_t h = node_word(f, 3);
      at[2] = static_cast<std::uint8_t>(h);
      at[3] = static_cast<std::uint8_t>(h >> 8);
      at[4] = static_cast<std::uint8_t>(h >> 16);
      at[5] = static_cast<std::uint8_t>(h >> 24);
      at[0] = static_cast<std::uint8_t>((typep(f, TID_SSUBR) ? OP_NCALL : OP_XNCALL) | bp);
      native_call(at[0] & ~BREAKPOINT_BIT);
      return;
    }
    at[4] = CF_RESULT;
    at[5] = OP_NOP;
    at[0] = static_cast<std::uint8_t>(OP_CALLSYMF | bp);
  }
  pc_ += 6;
  call(d, argc, CF_RESULT);
}

// NCALL and XNCALL: the built-in's entry straight from the code.
template <bool S>
void Machine<S>::native_call(std::uint8_t op) {
  const std::uint32_t argc = u8(1);
  const std::uint32_t h = code_u32(code_ + pc_ + 2);
  const NativeKind kind = native_entry_kind(h);
  if (op == OP_XNCALL) {
    if (argc > 3) {
      vs_.sync();
      assert_failed("error in XNCALL", MACHINE_SOURCE, LINE_XNCALL);
    }
    if (kind != static_cast<NativeKind>(static_cast<int>(NativeKind::Nsubr0) + argc)) {
      vs_.sync();
      bad_entry("no fixed-arity built-in of that arity at XNCALL entry:", h);
    }
  } else if (kind != NativeKind::Ssubr) {
    vs_.sync();
    bad_entry("no variable-arity built-in at NCALL entry:", h);
  }
  NativeEntry e = native_entry(h);
  vs_.need(argc);
  vs_.sync();
  stack_push(save_stack, module_);
  LispObject* a = stack_contig_top(value_stack, argc);
  arg_count = static_cast<std::int16_t>(argc);
  LispObject r = NIL;
  if (op == OP_NCALL) {
    r = reinterpret_cast<SsubrFn>(e)(static_cast<int>(argc), a);
  } else {
    switch (argc) {
      case 0:
        r = reinterpret_cast<Nsubr0Fn>(e)();
        break;
      case 1:
        r = reinterpret_cast<Nsubr1Fn>(e)(a[0]);
        break;
      case 2:
        r = reinterpret_cast<Nsubr2Fn>(e)(a[0], a[1]);
        break;
      default:
        r = reinterpret_cast<Nsubr3Fn>(e)(a[0], a[1], a[2]);
        break;
    }
  }
  stack_pop(save_stack);
  current_module = module_;
  GcProtect gr(r);
  vs_.reload();
  vs_.need(argc);
  vs_.drop(argc);
  vs_.push(r);
  pc_ += 6;
}

template <bool S>
void Machine<S>::ccall() {
  const std::uint32_t argc = u8(1);
  const std::uint32_t h = code_u32(code_ + pc_ + 2);
  vs_.sync();
  if (argc > 4) assert_failed("arg_count <= MAXNARGS", MACHINE_SOURCE, LINE_CCALL);
  if (native_entry_kind(h) != NativeKind::Ccall) bad_entry("no register-argument entry at CCALL entry:", h);
  vs_.reload();
  LispObject* a = vs_.need(argc);
  for (std::uint32_t i = 0; i < argc; ++i) global_arg_regs[i] = a[i];
  vs_.drop(argc);
  vs_.sync();
  reinterpret_cast<CcallFn>(native_entry(h))();
  current_module = module_;
  vs_.reload();
  vs_.push(global_arg_regs[0]);
  pc_ += 6;
}

// ---- instruction groups -----------------------------------------------------------------------

template <bool S>
void Machine<S>::binary_fixnum(std::uint8_t op) {
  LispObject* p = vs_.need(2);
  LispObject a = p[0], b = p[1];
  if (shortnump(a) && shortnump(b) && op >= OP_GT) [[likely]] {
    p[0] = lisp_bool(comparison(op, shortnum_value(a), shortnum_value(b)));
    vs_.drop(1);
    return;
  }
  vs_.sync();
  std::int32_t x = fixnum_operand(a, "fixnump:");
  std::int32_t y = fixnum_operand(b, "fixnump:");
  LispObject r = op >= OP_GT ? lisp_bool(comparison(op, x, y)) : make_fixnum(arithmetic(op, x, y));
  GcProtect gr(r);
  vs_.reload();
  p = vs_.need(2);
  p[0] = r;
  vs_.drop(1);
}

template <bool S>
void Machine<S>::unary_fixnum(std::uint8_t op) {
  LispObject& t = vs_.top();
  vs_.sync();
  std::int32_t x = fixnum_operand(t, "fixnump");
  LispObject r = make_fixnum(static_cast<std::int32_t>(wrap(std::int64_t{x} + (op == OP_INC ? 1 : -1))));
  GcProtect gr(r);
  vs_.reload();
  vs_.top() = r;
}

template <bool S>
void Machine<S>::make_list(std::uint32_t n) {
  vs_.need(n);
  vs_.sync();
  LispObject list = NIL;
  GcProtect gp(list);
  LispObject* p = stack_contig_top(value_stack, n);
  for (std::uint32_t i = n; i > 0; --i) list = cons(p[i - 1], list);
  stack_drop(value_stack, n);
  stack_push(value_stack, list);
  vs_.reload();
}

template <bool S>
void Machine<S>::make_vector_of(std::uint32_t n) {
  vs_.need(n);
  vs_.sync();
  LispObject v = make_vector(static_cast<std::int32_t>(n), NIL);
  GcProtect gp(v);
  LispObject* p = stack_contig_top(value_stack, n);
  for (std::uint32_t i = 0; i < n; ++i) vector_elt(v, static_cast<std::int32_t>(i)) = p[i];
  stack_drop(value_stack, n);
  stack_push(value_stack, v);
  vs_.reload();
}

template <bool S>
void Machine<S>::make_xsubr_instruction() {
  LispObject* p = vs_.need(3);
  LispObject m = p[0], offset = p[1], name = p[2];
  vs_.sync();
  if (name != NIL && !symbolp(name)) bad_type("symbolp", name);
  std::int32_t at = fixnum_arg(offset);
  module_arg(m);
  LispObject x = make_xsubr(m, at);
  xsubr_of(x)->name = name;
  stack_drop(value_stack, 3);
  stack_push(value_stack, x);
  vs_.reload();
}

template <bool S>
void Machine<S>::read_literal(std::uint32_t length) {
  vs_.sync();
  // The text runs to its NUL; the reader gets a copy, so the code it came
  // from can change meanwhile.
  LispObject text = make_string_copy(reinterpret_cast<const char*>(code_ + pc_ + 1), static_cast<std::int32_t>(length - 2));
  GcProtect gp(text);
  LispObject stream = make_string_input_stream(text, 0, static_cast<std::int32_t>(length - 2));
  GcProtect gs(stream);
  stack_push(save_stack, module_);
  LispObject v = read_object(stream, true, NIL);
  stack_pop(save_stack);
  current_module = module_;
  stack_push(value_stack, v);
  vs_.reload();
}

template <bool S>
void Machine<S>::push_strings(std::uint32_t length) {
  vs_.sync();
  std::uint32_t at = pc_ + 1;
  std::uint32_t n = code_u16(code_ + at);
  at += 2;
  for (std::uint32_t i = 0; i < n; ++i) {
    std::uint32_t len = code_u16(code_ + at);
    at += 2;
    LispObject s = make_string_copy(reinterpret_cast<const char*>(code_ + at), static_cast<std::int32_t>(len));
    stack_push(value_stack, s);
    at += len;
  }
  (void)length;
  vs_.reload();
}

template <bool S>
void Machine<S>::push_symbols(std::uint32_t length, bool autolisp) {
  vs_.sync();
  std::uint32_t at = pc_ + 1;
  const std::uint32_t end = pc_ + length;
  while (at < end && code_[at] != 0) {
    // Interning may allocate; the name is copied first since a program may
    // change the code it comes from.
    std::uint32_t len = static_cast<std::uint32_t>(std::strlen(reinterpret_cast<const char*>(code_ + at)));
    LispObject name = make_string_copy(reinterpret_cast<const char*>(code_ + at), static_cast<std::int32_t>(len));
    GcProtect gp(name);
    LispObject s = autolisp ? intern_autolisp(string_chars(name)) : intern_oxa(string_chars(name));
    stack_push(value_stack, s);
    at += len + 1;
  }
  vs_.reload();
}

template <bool S>
void Machine<S>::make_module_instruction(std::uint32_t length, bool wide) {
  vs_.sync();
  std::uint32_t nlit = code_u16(code_ + pc_ + 1);
  std::uint32_t size = wide ? code_u32(code_ + pc_ + 3) : code_u16(code_ + pc_ + 3);
  std::uint32_t body_at = pc_ + (wide ? 7 : 5);
  (void)length;
  LispObject m = make_module(size, nlit, false);
  std::memcpy(module_code(m), code_ + body_at, size);
  stack_push(value_stack, m);
  vs_.reload();
}

// A module operand: nil names the current module.
inline LispObject module_operand(LispObject m, LispObject current) {
  if (m == NIL) return current;
  return module_arg(m);
}

template <bool S>
void Machine<S>::set_module_literal(std::uint32_t index) {
  LispObject* p = vs_.need(2);
  vs_.sync();
  LispObject m = module_operand(p[0], module_);
  if (index >= module_of(m)->lit_count) bad_literal_index(index);
  module_literals(m)[index] = p[1];
  vs_.reload();
  vs_.drop(1);
}

template <bool S>
void Machine<S>::fill_module_literals(std::uint32_t first, std::uint32_t count) {
  LispObject mo = vs_.top();
  vs_.sync();
  LispObject m = module_operand(mo, module_);
  if (first + count > module_of(m)->lit_count) bad_literal_index(first + count - (count > 0 ? 1 : 0));
  vs_.reload();
  LispObject* p = vs_.need(count + 1);
  for (std::uint32_t i = 0; i < count; ++i) module_literals(m)[first + i] = p[i];
  vs_.drop(count + 1);
  vs_.push(m);
}

template <bool S>
void Machine<S>::set_global(LispObject s) {
  LispObject v = vs_.top();
  if (symbol_protected(s)) {
    vs_.sync();
    symbol_assign(s, v);
    vs_.reload();
  } else {
    symbol_value(s) = v;
  }
  vs_.pop();
}

template <bool S>
void Machine<S>::define_global(LispObject s, bool constant) {
  LispObject v = vs_.top();
  vs_.sync();
  symbol_define(s, v);
  symbol_flags(s) |= SYM_DECLARED;
  if (constant)
    symbol_flags(s) |= SYM_PROTECTED;
  else
    symbol_flags(s) &= static_cast<std::uint16_t>(~SYM_PROTECTED);
  vs_.reload();
  vs_.pop();
}

template <bool S>
void Machine<S>::push_environment_location(std::uint32_t depth, std::uint32_t index) {
  LispObject& item = env_item(depth, index);
  LispObject frame = env_chain;
  for (std::uint32_t i = 0; i < depth; ++i) frame = cdr_ref(frame);
  vs_.sync();
  LispObject l = make_location_at(car_ref(frame), cage::off(&item));
  vs_.reload();
  vs_.push(l);
}

template <bool S>
void Machine<S>::make_closure_instruction(std::uint32_t lit) {
  LispObject x = literal(lit);
  vs_.sync();
  if (!xsubrp(x)) bad_type("xsubrp", x);
  LispObject c = make_closure(x, env_chain);
  vs_.reload();
  vs_.push(c);
}

// APPLY and TAPPLY; answers as tail_call does (always true for APPLY).
template <bool S>
bool Machine<S>::apply_instruction(bool tail) {
  vs_.need(2);
  if (tail) leave_frame();
  vs_.sync();
  LispObject d = spread_apply_arguments();
  GcProtect gd(d);
  vs_.reload();
  pc_ += 1;
  if (tail) return tail_call(d, arg_count);
  call(d, arg_count, CF_RESULT);
  return true;
}

template <bool S>
void Machine<S>::loop_instruction(std::uint32_t n, std::uint32_t target) {
  if (n > local_count_) {
    vs_.sync();
    lisp_error("LOOP count outside its frame:", make_fixnum(static_cast<std::int32_t>(n)));
  }
  LispObject* p = vs_.need(n);
  for (std::uint32_t i = 0; i < n; ++i) locals_[i] = p[i];
  vs_.drop(n);
  pc_ = target;
}

template <bool S>
void Machine<S>::local_call(std::uint32_t argc, std::uint32_t target, bool drop, std::uint32_t length) {
  arg_count = static_cast<std::int16_t>(argc);
  vs_.sync();
  push_return_frame(pc_ + length);
  if (drop) cpush(CW_DROP);
  cpush(hot_stacks[HOT_VALUE].node->top);
  cpush(CW_SEGMENT);
  vs_.reload();
  locals_ = nullptr;
  local_count_ = 0;
  pc_ = target;
}

// ---- the S machine's debugging ------------------------------------------------------------

template <bool S>
void Machine<S>::function_entry_trace() {
  if (!S) return;
  if (trace_local_ != sys_trace_enabled) {
    cpush(CW_TRACE_FLIP);
    trace_local_ = sys_trace_enabled;
  }
  if (trace_local_ && trace_stack != NIL) stack_push(trace_stack, make_shortnum(0));
}

template <bool S>
void Machine<S>::after_function_entry(bool breakpoint) {
  if (!S) return;
  if (trace_step_request || (bpt_stop_flag && trace_local_)) {
    trace_step_request = false;
    debug_step(module_, 0, breakpoint ? 3 : 2, true);
  }
}

// A breakpoint (reason 1) or a statement marker with the stop flag set
// (reason 0) at offset at.
template <bool S>
void Machine<S>::stepping_point(std::uint32_t at, int reason) {
  debug_step(module_, at, reason, true);
  current_module = module_;
}

// ---- the loop --------------------------------------------------------------------------------

template <bool S>
LispObject Machine<S>::run() {
  // Each handler ends by fetching and dispatching the next instruction
  // itself (NEXT), so that the branch predictor learns instruction pairs;
  // the checks of the loop head run only near the end of the code and at
  // the break poll, and always in the S machine.
  static void* labels[128];
  static bool labels_ready = false;
  if (!labels_ready) {
    for (void*& l : labels) l = &&L_INVALID;
    labels[OP_ADD] = &&L_ADD;
    labels[OP_APPLY] = &&L_APPLY;
    labels[OP_ASYMBOLS] = &&L_ASYMBOLS;
    labels[OP_ATOM] = &&L_ATOM;
    labels[OP_BIND] = &&L_BIND;
    labels[OP_BOX] = &&L_BOX;
    labels[OP_CALL] = &&L_CALL;
    labels[OP_CALLF] = &&L_CALLF;
    labels[OP_CALLSYM] = &&L_CALLSYM;
    labels[OP_CALLSYMDROP] = &&L_CALLSYMDROP;
    labels[OP_CALLSYMF] = &&L_CALLSYMF;
    labels[OP_CAR] = &&L_CAR;
    labels[OP_CCALL] = &&L_CCALL;
    labels[OP_CDR] = &&L_CDR;
    labels[OP_CLEARLOCAL] = &&L_CLEARLOCAL;
    labels[OP_CLEARLOCALW] = &&L_CLEARLOCALW;
    labels[OP_CLOSURE] = &&L_CLOSURE;
    labels[OP_CONS] = &&L_CONS;
    labels[OP_DEC] = &&L_DEC;
    labels[OP_DEFCONST] = &&L_DEFCONST;
    labels[OP_DEFVAR] = &&L_DEFVAR;
    labels[OP_DIV] = &&L_DIV;
    labels[OP_DUP] = &&L_DUP;
    labels[OP_ENTER] = &&L_ENTER;
    labels[OP_ENTERDYN] = &&L_ENTERDYN;
    labels[OP_ENTERENV] = &&L_ENTERENV;
    labels[OP_EQ] = &&L_EQ;
    labels[OP_FILLMLIT] = &&L_FILLMLIT;
    labels[OP_FUNCALL] = &&L_FUNCALL;
    labels[OP_GE] = &&L_GE;
    labels[OP_GT] = &&L_GT;
    labels[OP_INC] = &&L_INC;
    labels[OP_JUMP] = &&L_JUMP;
    labels[OP_JUMPL] = &&L_JUMPL;
    labels[OP_JUMPNIL] = &&L_JUMPNIL;
    labels[OP_JUMPNILKEEP] = &&L_JUMPNILKEEP;
    labels[OP_JUMPT] = &&L_JUMPT;
    labels[OP_JUMPTKEEP] = &&L_JUMPTKEEP;
    labels[OP_LCALL] = &&L_LCALL;
    labels[OP_LCALLDROP] = &&L_LCALLDROP;
    labels[OP_LCALLL] = &&L_LCALLL;
    labels[OP_LE] = &&L_LE;
    labels[OP_LEAVEDROP] = &&L_LEAVEDROP;
    labels[OP_LINKCALL] = &&L_LINKCALL;
    labels[OP_LIST] = &&L_LIST;
    labels[OP_LISTW] = &&L_LISTW;
    labels[OP_LOOP] = &&L_LOOP;
    labels[OP_LT] = &&L_LT;
    labels[OP_MAKEXSUBR] = &&L_MAKEXSUBR;
    labels[OP_MOD] = &&L_MOD;
    labels[OP_MODULE] = &&L_MODULE;
    labels[OP_MODULEW] = &&L_MODULEW;
    labels[OP_MUL] = &&L_MUL;
    labels[OP_NCALL] = &&L_NCALL;
    labels[OP_NOP] = &&L_NOP;
    labels[OP_NOT] = &&L_NOT;
    labels[OP_POP] = &&L_POP;
    labels[OP_PUSHBYTE] = &&L_PUSHBYTE;
    labels[OP_PUSHEVAR] = &&L_PUSHEVAR;
    labels[OP_PUSHEVARLOC] = &&L_PUSHEVARLOC;
    labels[OP_PUSHGVAL] = &&L_PUSHGVAL;
    labels[OP_PUSHINT] = &&L_PUSHINT;
    labels[OP_PUSHLIT] = &&L_PUSHLIT;
    labels[OP_PUSHLOCAL] = &&L_PUSHLOCAL;
    labels[OP_PUSHLOCALW] = &&L_PUSHLOCALW;
    labels[OP_PUSHNIL] = &&L_PUSHNIL;
    labels[OP_PUSHT] = &&L_PUSHT;
    labels[OP_READLIT] = &&L_READLIT;
    labels[OP_RETNIL] = &&L_RETNIL;
    labels[OP_RETT] = &&L_RETT;
    labels[OP_RETURN] = &&L_RETURN;
    labels[OP_SETEVAR] = &&L_SETEVAR;
    labels[OP_SETGVAL] = &&L_SETGVAL;
    labels[OP_SETLIT] = &&L_SETLIT;
    labels[OP_SETLOCAL] = &&L_SETLOCAL;
    labels[OP_SETLOCALW] = &&L_SETLOCALW;
    labels[OP_SETMLIT] = &&L_SETMLIT;
    labels[OP_STEPA] = &&L_STEPA;
    labels[OP_STEPB] = &&L_STEPB;
    labels[OP_STRINGS] = &&L_STRINGS;
    labels[OP_SUB] = &&L_SUB;
    labels[OP_SYMBOLS] = &&L_SYMBOLS;
    labels[OP_TAPPLY] = &&L_TAPPLY;
    labels[OP_TCALL] = &&L_TCALL;
    labels[OP_TCALLSYM] = &&L_TCALLSYM;
    labels[OP_TLCALL] = &&L_TLCALL;
    labels[OP_TYPEP] = &&L_TYPEP;
    labels[OP_UNBIND] = &&L_UNBIND;
    labels[OP_UNBINDRET] = &&L_UNBINDRET;
    labels[OP_VECTOR] = &&L_VECTOR;
    labels[OP_XNCALL] = &&L_XNCALL;
    labels[OP_XYFCALL] = &&L_XYFCALL;
    labels_ready = true;
  }
#define OPCASE(name) \
  case OP_##name:    \
  L_##name:
#define NEXT()                                                                          \
  do {                                                                                  \
    if constexpr (S) goto next_instruction;                                             \
    if (--budget < 0 || pc_ >= safe_end_) [[unlikely]]                                  \
      goto next_instruction;                                                            \
    byte = code_[pc_];                                                                  \
    op = byte & static_cast<std::uint8_t>(~BREAKPOINT_BIT);                             \
    goto *labels[op];                                                                   \
  } while (0)
  std::int32_t budget = S ? S_BREAK_POLL : L_BREAK_POLL;
  std::uint8_t byte = 0, op = 0;
  for (;;) {
  next_instruction:
    if (--budget < 0) [[unlikely]] {
      budget = S ? S_BREAK_POLL : L_BREAK_POLL;
      if (!S || pc_ > 0) poll_break();
    }
    if (pc_ >= safe_end_) [[unlikely]] {
      if (pc_ >= code_length_ || pc_ + fixed_lengths[code_[pc_] & 0x7F] > code_length_) check_fetch();
    }
    byte = code_[pc_];
    op = byte & static_cast<std::uint8_t>(~BREAKPOINT_BIT);
    if constexpr (S) {
      const Instruction* in = instruction(op);
      if (in == nullptr || !in->s_machine) bad_instruction(byte);
      bool breakpoint = (byte & BREAKPOINT_BIT) != 0;
      bool marker = op == OP_STEPA || op == OP_STEPB;
      if ((breakpoint || (marker && bpt_stop_flag)) && trace_local_) {
        vs_.sync();
        if (pc_ == 0 || op == OP_RETURN || op == OP_UNBINDRET) {
          bpt_stop_flag = true;
        } else {
          stepping_point(pc_, breakpoint ? 1 : 0);
        }
      }
      if ((op == OP_RETURN || op == OP_UNBINDRET) && trace_local_ && bpt_stop_flag) {
        vs_.sync();
        stepping_point(pc_, breakpoint ? 5 : 4);
      }
    }
    switch (op) {
      OPCASE(PUSHNIL)
        vs_.push(NIL);
        pc_ += 1;
        NEXT();
      OPCASE(PUSHT)
        vs_.push(T);
        pc_ += 1;
        NEXT();
      OPCASE(PUSHGVAL)
        vs_.push(symbol_value(symbol_literal(u16(1))));
        pc_ += 3;
        NEXT();
      OPCASE(PUSHEVAR)
        vs_.push(env_item(u8(1), u8(2)));
        pc_ += 3;
        NEXT();
      OPCASE(PUSHLOCAL)
        vs_.push(local(u8(1)));
        pc_ += 2;
        NEXT();
      OPCASE(SETGVAL) {
        LispObject s = symbol_literal(u16(1));
        record_position();
        set_global(s);
        pc_ += 3;
        NEXT();
      }
      OPCASE(SETEVAR) {
        LispObject& item = env_item(u8(1), u8(2));
        item = vs_.pop();
        pc_ += 3;
        NEXT();
      }
      OPCASE(SETLOCAL) {
        LispObject& l = local(u8(1));
        l = vs_.pop();
        pc_ += 2;
        NEXT();
      }
      OPCASE(PUSHLIT)
        vs_.push(literal(u16(1)));
        pc_ += 3;
        NEXT();
      OPCASE(POP)
        vs_.pop();
        pc_ += 1;
        NEXT();
      OPCASE(DUP) {
        LispObject t = vs_.top();
        vs_.push(t);
        pc_ += 1;
        NEXT();
      }
      OPCASE(CLOSURE)
        make_closure_instruction(u16(1));
        pc_ += 3;
        NEXT();
      OPCASE(JUMPNIL)
        pc_ = vs_.pop() == NIL ? relative(3, code_s16(code_ + pc_ + 1)) : pc_ + 3;
        NEXT();
      OPCASE(JUMPT)
        pc_ = vs_.pop() != NIL ? relative(3, code_s16(code_ + pc_ + 1)) : pc_ + 3;
        NEXT();
      OPCASE(JUMPTKEEP)
        if (vs_.top() != NIL) {
          pc_ = relative(3, code_s16(code_ + pc_ + 1));
        } else {
          vs_.pop();
          pc_ += 3;
        }
        NEXT();
      OPCASE(JUMPNILKEEP)
        if (vs_.top() == NIL) {
          pc_ = relative(3, code_s16(code_ + pc_ + 1));
        } else {
          vs_.pop();
          pc_ += 3;
        }
        NEXT();
      OPCASE(JUMP)
        pc_ = relative(3, code_s16(code_ + pc_ + 1));
        NEXT();
      OPCASE(JUMPL)
        pc_ = relative(5, code_s32(code_ + pc_ + 1));
        NEXT();
      OPCASE(PUSHEVARLOC)
        push_environment_location(u8(1), u8(2));
        pc_ += 3;
        NEXT();
      OPCASE(CALL) {
        const std::uint8_t argc = u8(1);
        LispObject d = vs_.pop();
        pc_ += 2;
        call(d, argc, CF_RESULT);
        NEXT();
      }
      OPCASE(CALLSYM) {
        const std::uint8_t argc = u8(1);
        LispObject d = literal(u16(2));
        record_position();
        pc_ += 4;
        call(d, argc, CF_RESULT);
        NEXT();
      }
      OPCASE(CALLSYMDROP) {
        const std::uint8_t argc = u8(1);
        LispObject d = literal(u16(2));
        pc_ += 4;
        call(d, argc, 0);
        NEXT();
      }
      OPCASE(CALLF) {
        const std::uint8_t argc = u8(1), flags = u8(2);
        LispObject d = vs_.pop();
        record_position();
        pc_ += 3;
        call(d, argc, flags & 7u);
        NEXT();
      }
      OPCASE(CALLSYMF) {
        const std::uint8_t argc = u8(1), flags = u8(4);
        LispObject d = literal(u16(2));
        record_position();
        pc_ += 5;
        call(d, argc, flags & 7u);
        NEXT();
      }
      OPCASE(FUNCALL) {
        const std::uint8_t argc = u8(1);
        LispObject d = vs_.pop();
        pc_ += 2;
        call(d, argc, CF_RESULT | CF_XAPPLY | CF_DIRECT);
        NEXT();
      }
      OPCASE(XYFCALL) {
        const std::uint8_t argc = u8(1);
        LispObject d = vs_.pop();
        if (!symbolp(d)) {
          vs_.sync();
          lisp_error("XYFCALL func corrupted: not a symbol:", d);
        }
        record_position();
        pc_ += 2;
        call(d, argc, CF_RESULT | CF_XAPPLY);
        NEXT();
      }
      OPCASE(APPLY)
        record_position();
        apply_instruction(false);
        NEXT();
      OPCASE(TAPPLY) {
        bool continues = apply_instruction(true);
        if (!continues && return_processing()) return result_;
        NEXT();
      }
      OPCASE(ENTER)
      OPCASE(ENTERENV)
        if (S || op == OP_ENTERENV || !quick_enter()) {
          function_entry_trace();
          enter(op == OP_ENTERENV);
        }
        pc_ += 5;
        after_function_entry((byte & BREAKPOINT_BIT) != 0);
        NEXT();
      OPCASE(ENTERDYN)
        function_entry_trace();
        enter_dynamic();
        pc_ += 3;
        after_function_entry((byte & BREAKPOINT_BIT) != 0);
        NEXT();
      OPCASE(RETURN)
        vs_.need(1);
        if (!quick_leave()) leave_frame();
        if (!quick_return() && return_processing()) return result_;
        NEXT();
      OPCASE(RETT)
      OPCASE(RETNIL) {
        LispObject t = vs_.top();
        if ((t != NIL) == (op == OP_RETT)) {
          leave_frame();
          if (return_processing()) return result_;
        } else {
          vs_.pop();
          pc_ += 1;
        }
        NEXT();
      }
      OPCASE(LEAVEDROP)
        vs_.need(1);
        leave_frame();
        vs_.pop();
        arg_count = 0;
        pc_ += 1;
        NEXT();
      OPCASE(LCALL)
      OPCASE(LCALLDROP)
        local_call(u8(1), u16(2), op == OP_LCALLDROP, 4);
        NEXT();
      OPCASE(LCALLL)
        local_call(u8(1), code_u32(code_ + pc_ + 2), false, 6);
        NEXT();
      OPCASE(TLCALL)
        leave_frame();
        arg_count = u8(1);
        pc_ = u16(2);
        NEXT();
      OPCASE(LOOP)
        loop_instruction(u8(1), u16(2));
        NEXT();
      OPCASE(TCALL) {
        const std::uint8_t argc = u8(1);
        LispObject d = vs_.pop();
        GcProtect gd(d);
        leave_frame();
        bool continues = tail_call(d, argc);
        if (!continues && return_processing()) return result_;
        NEXT();
      }
      OPCASE(TCALLSYM) {
        const std::uint8_t argc = u8(1);
        LispObject d = literal(u16(2));
        leave_frame();
        bool continues = tail_call(d, argc);
        if (!continues && return_processing()) return result_;
        NEXT();
      }
      OPCASE(DEFCONST)
      OPCASE(DEFVAR) {
        LispObject s = symbol_literal(u16(1));
        record_position();
        define_global(s, op == OP_DEFCONST);
        pc_ += 3;
        NEXT();
      }
      OPCASE(BIND) {
        const std::uint32_t n = u8(1);
        for (std::uint32_t i = 0; i < n; ++i) {
          LispObject* p = vs_.need(2);
          vs_.sync();
          bind(p[0], p[1]);
          vs_.reload();
          vs_.need(2);
          vs_.drop(2);
        }
        pc_ += 2;
        NEXT();
      }
      OPCASE(UNBIND)
        unbind_bindings(u8(1));
        pc_ += 2;
        NEXT();
      OPCASE(UNBINDRET)
        unbind_bindings(u16(1));
        vs_.need(1);
        if (return_processing()) return result_;
        NEXT();
      OPCASE(NOP)
      OPCASE(STEPA)
      OPCASE(STEPB)
        pc_ += 1;
        NEXT();
      OPCASE(NOT) {
        LispObject& t = vs_.top();
        t = lisp_bool(t == NIL);
        pc_ += 1;
        NEXT();
      }
      OPCASE(ATOM) {
        LispObject& t = vs_.top();
        t = lisp_bool(!consp(t));
        pc_ += 1;
        NEXT();
      }
      OPCASE(TYPEP) {
        LispObject& t = vs_.top();
        t = lisp_bool(t != NIL && lisp_type_id(t) == static_cast<std::int8_t>(u8(1)));
        pc_ += 2;
        NEXT();
      }
      OPCASE(EQ) {
        LispObject* p = vs_.need(2);
        p[0] = lisp_bool(p[0] == p[1]);
        vs_.drop(1);
        pc_ += 1;
        NEXT();
      }
      OPCASE(CAR)
      OPCASE(CDR) {
        LispObject& t = vs_.top();
        if (consp(t)) {
          t = op == OP_CAR ? car_ref(t) : cdr_ref(t);
        } else if (t != NIL) {
          vs_.sync();
          bad_type("listp", t);
        }
        pc_ += 1;
        NEXT();
      }
      OPCASE(CONS) {
        LispObject* p = vs_.need(2);
        vs_.sync();
        LispObject c = cons(p[0], p[1]);
        GcProtect gc(c);
        vs_.reload();
        p = vs_.need(2);
        p[0] = c;
        vs_.drop(1);
        pc_ += 1;
        NEXT();
      }
      OPCASE(LIST)
        make_list(u8(1));
        pc_ += 2;
        NEXT();
      OPCASE(LISTW)
        make_list(u16(1));
        pc_ += 3;
        NEXT();
      OPCASE(VECTOR)
        make_vector_of(u16(1));
        pc_ += 3;
        NEXT();
      OPCASE(BOX) {
        LispObject& t = vs_.top();
        vs_.sync();
        LispObject b = make_box(t);
        GcProtect gb(b);
        vs_.reload();
        vs_.top() = b;
        pc_ += 1;
        NEXT();
      }
      OPCASE(PUSHBYTE)
        vs_.push(make_shortnum(static_cast<std::int8_t>(u8(1))));
        pc_ += 2;
        NEXT();
      OPCASE(PUSHINT) {
        std::int32_t v = code_s32(code_ + pc_ + 1);
        if (fits_shortnum(v)) {
          vs_.push(make_shortnum(v));
        } else {
          vs_.sync();
          LispObject n = make_longnum(v);
          vs_.reload();
          vs_.push(n);
        }
        pc_ += 5;
        NEXT();
      }
      OPCASE(MAKEXSUBR)
        make_xsubr_instruction();
        pc_ += 1;
        NEXT();
      OPCASE(READLIT) {
        std::uint32_t n = variable_length();
        read_literal(n);
        pc_ += n;
        NEXT();
      }
      OPCASE(MODULE)
      OPCASE(MODULEW) {
        std::uint32_t n = variable_length();
        make_module_instruction(n, op == OP_MODULE);
        pc_ += n;
        NEXT();
      }
      OPCASE(SETMLIT)
        set_module_literal(u16(1));
        pc_ += 3;
        NEXT();
      OPCASE(SETLIT) {
        LispObject& l = literal(u16(1));
        l = vs_.pop();
        pc_ += 3;
        NEXT();
      }
      OPCASE(FILLMLIT)
        fill_module_literals(u16(1), u16(3));
        pc_ += 5;
        NEXT();
      OPCASE(NCALL)
      OPCASE(XNCALL)
        native_call(op);
        NEXT();
      OPCASE(CCALL)
        ccall();
        NEXT();
      OPCASE(LINKCALL)
        linkcall();
        NEXT();
      OPCASE(ADD)
      OPCASE(SUB)
        if (LispObject* p = vs_.need(2); shortnump(p[0]) && shortnump(p[1])) [[likely]] {
          std::int64_t r = op == OP_ADD ? std::int64_t{shortnum_value(p[0])} + shortnum_value(p[1])
                                        : std::int64_t{shortnum_value(p[0])} - shortnum_value(p[1]);
          if (fits_shortnum(static_cast<std::int32_t>(r)) && r == static_cast<std::int32_t>(r)) {
            p[0] = make_shortnum(static_cast<std::int32_t>(r));
            vs_.drop(1);
            pc_ += 1;
            NEXT();
          }
        }
        binary_fixnum(op);
        pc_ += 1;
        NEXT();
      OPCASE(GT)
      OPCASE(LT)
      OPCASE(GE)
      OPCASE(LE)
        if (LispObject* p = vs_.need(2); shortnump(p[0]) && shortnump(p[1])) [[likely]] {
          // Shortnum words order as their values do.
          auto a = static_cast<std::int32_t>(p[0]), b = static_cast<std::int32_t>(p[1]);
          bool r = op == OP_LT ? a < b : op == OP_GT ? a > b : op == OP_LE ? a <= b : a >= b;
          p[0] = lisp_bool(r);
          vs_.drop(1);
          pc_ += 1;
          NEXT();
        }
        binary_fixnum(op);
        pc_ += 1;
        NEXT();
      OPCASE(MUL)
      OPCASE(DIV)
      OPCASE(MOD)
        binary_fixnum(op);
        pc_ += 1;
        NEXT();
      OPCASE(INC)
      OPCASE(DEC)
        unary_fixnum(op);
        pc_ += 1;
        NEXT();
      OPCASE(STRINGS) {
        std::uint32_t n = variable_length();
        push_strings(n);
        pc_ += n;
        NEXT();
      }
      OPCASE(SYMBOLS)
      OPCASE(ASYMBOLS) {
        std::uint32_t n = variable_length();
        push_symbols(n, op == OP_ASYMBOLS);
        pc_ += n;
        NEXT();
      }
      OPCASE(PUSHLOCALW)
        vs_.push(local(u16(1)));
        pc_ += 3;
        NEXT();
      OPCASE(SETLOCALW) {
        LispObject& l = local(u16(1));
        l = vs_.pop();
        pc_ += 3;
        NEXT();
      }
      OPCASE(CLEARLOCALW)
        local(u16(1)) = NIL;
        pc_ += 3;
        NEXT();
      OPCASE(CLEARLOCAL)
        local(u8(1)) = NIL;
        pc_ += 2;
        NEXT();
      default:
      L_INVALID:
        bad_instruction(byte);
    }
  }
}
#undef NEXT
#undef OPCASE

}  // namespace

LispObject run_xsubr(LispObject x) {
  check_native_depth();
  LispObject m = xsubr_of(x)->module;
  if (!modulep(m)) lisp_error("bad xsubr module:", m);
  if (module_of(m)->sis != 0) return Machine<true>(x).run();
  return Machine<false>(x).run();
}

namespace {

void install_machines() { run_compiled = run_xsubr; }
INIT_HOOK(1, install_machines);

}  // namespace
