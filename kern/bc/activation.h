// Inside the byte-code machines: the state of one activation and the
// parts that the machine's files share.  Not for use outside kern/bc.
//
// Machine<false> is the L machine, Machine<true> the S machine.  They
// differ in how they reach the value stack (a cached top pointer, or the
// stack object itself), in which instructions they accept, and in the S
// machine's debugging steps; everything else is shared code.  The loop and
// its hot paths are in machine.cpp, calls and return processing in
// calls.cpp, frame set-up in frames.cpp, the other instructions in
// operations.cpp.
//
// Control-stack words (raw, low 16 bits the action) are pushed in groups
// with the marker on top, and return processing pops a group at a time:
//   return frame   locals count, locals pointer, offset << 16 | 1
//                  (or locals count, locals pointer, offset, 2)
//   3 env chain on the save stack    4 module on the save stack
//   5 call outside this activation   6 drop the result
//   7 flip the S machine's trace flag   traced << 16 | 8 trace exit
//   9 profile exit   segment, 10 value-stack segment   11 activation entry
#pragma once
#include <cstdint>
#include <type_traits>

#include "../fns/module.h"
#include "../fns/xsubr.h"
#include "../src/eval.h"
#include "../src/lnode.h"
#include "../src/stack.h"
#include "../src/symbol.h"
#include "machine.h"
#include "opcodes.h"

// The operand checks can be compiled out for one measurement: how much
// they cost (the OXA_UNCHECKED_BYTECODE build option).
#ifndef OXA_BYTECODE_CHECKS
#define OXA_BYTECODE_CHECKS 1
#endif

namespace bytecode {

constexpr bool CHECKED = OXA_BYTECODE_CHECKS != 0;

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

// ---- control-stack words ------------------------------------------------------------

inline void cpush(std::uint32_t w) { stack_push(control_stack, w); }
inline std::uint32_t cpop() { return stack_pop(control_stack); }

// The words of a call's return frame and segment marker, with one room
// check: the common call pushes exactly these.
// Answers false, having pushed nothing, when the frame needs the general
// push below (no room in the top segment, or a long resume offset).
__attribute__((always_inline)) inline bool cpush_call_frame_fast(std::uint32_t count, std::uint32_t locals, std::uint32_t resume, std::uint32_t seg) {
  StackSegment* g = hot_stacks[HOT_CONTROL].seg;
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

// A frame never straddles two segments, so that its return can read it
// in one place.  May collect (a new segment).
inline void cpush_call_frame(std::uint32_t count, std::uint32_t locals, std::uint32_t resume, std::uint32_t seg) {
  if (cpush_call_frame_fast(count, locals, resume, seg)) return;
  stack_reserve(control_stack, 6);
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

// ---- errors --------------------------------------------------------------------------

[[noreturn, gnu::cold]] void value_underflow();
[[noreturn, gnu::cold]] void bad_literal_index(std::uint32_t i);
[[noreturn, gnu::cold]] void bad_local_index(std::uint32_t i);
[[noreturn, gnu::cold]] void bad_loop_count(std::uint32_t n);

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
    lo_ = CHECKED && floor_ > below ? base + (floor_ - below) : base;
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
  __attribute__((always_inline)) LispObject* need(std::uint32_t n) {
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

  // The loop keeps the top and the segment bounds in registers of its
  // own (RegisterTop below) and hands them back before any member call.
  LispObject* sp() const { return sp_; }
  LispObject* lo() const { return lo_; }
  LispObject* hi() const { return hi_; }
  void set_sp(LispObject* sp) { sp_ = sp; }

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

 private:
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

// The L machine's loop works on a copy of the cached top held in locals,
// which the compiler keeps in registers: a push or pop is then a register
// step and a store, not a reload of the activation's member.  store()
// hands the top back to the activation before anything that reads the
// members (a member call, an error), load() takes it up again after.
class RegisterTop {
 public:
  explicit RegisterTop(CachedValues& v) : v_(v) { load(); }
  void load() {
    sp_ = v_.sp();
    lo_ = v_.lo();
    hi_ = v_.hi();
  }
  void store() { v_.set_sp(sp_); }

  void reload() {
    v_.reload();
    load();
  }
  void sync() {
    store();
    v_.sync();
  }
  __attribute__((always_inline)) LispObject* need(std::uint32_t n) {
    if (static_cast<std::uint32_t>(sp_ - lo_) >= n) [[likely]]
      return sp_ - n;
    store();
    LispObject* p = v_.need_slow(n);
    load();
    return p;
  }
  __attribute__((always_inline)) void push(LispObject v) {
    if (sp_ == hi_) [[unlikely]] {
      store();
      v_.push_slow(v);
      load();
      return;
    }
    *sp_++ = v;
  }
  LispObject pop() {
    sp_ = need(1);
    return *sp_;
  }
  LispObject& top() { return *need(1); }
  void drop(std::uint32_t n) { sp_ -= n; }
  bool fast_room(std::uint32_t n) const { return static_cast<std::uint32_t>(hi_ - sp_) >= n; }
  // Whether the top segment holds n values of this activation.
  bool has(std::uint32_t n) const { return static_cast<std::uint32_t>(sp_ - lo_) >= n; }
  // The top value's slot, or null when the activation has no value above
  // its floor in the top segment.
  LispObject* peek() const { return sp_ > lo_ ? sp_ - 1 : nullptr; }

 private:
  CachedValues& v_;
  LispObject* sp_;
  LispObject* lo_;
  LispObject* hi_;
};

// The S machine's loop uses its direct view as it is.
class DirectTop {
 public:
  explicit DirectTop(DirectValues& v) : v_(v) {}
  void load() {}
  void store() {}
  void reload() {}
  void sync() {}
  LispObject* need(std::uint32_t n) { return v_.need(n); }
  void push(LispObject v) { v_.push(v); }
  LispObject pop() { return v_.pop(); }
  LispObject& top() { return v_.top(); }
  void drop(std::uint32_t n) { v_.drop(n); }

 private:
  DirectValues& v_;
};

// ---- one activation ---------------------------------------------------------------------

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
    if (CHECKED && i >= literal_count_) [[unlikely]]
      bad_literal_index(i);
    return literals_[i];
  }
  LispObject symbol_literal(std::uint32_t i) {
    LispObject s = literal(i);
    if (CHECKED && !symbolp(s)) [[unlikely]]
      bad_type("symbolp", s);
    return s;
  }
  LispObject& local(std::uint32_t i) {
    if (CHECKED && i >= local_count_) [[unlikely]]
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
  template <class Top>
  bool quick_call(LispObject d, int argc, unsigned flags, std::uint32_t& pc, Top& top);
  void general_sequence(LispObject d, int argc, unsigned flags);
  void check_arguments(int argc);
  bool tail_call(LispObject d, int argc);
  void general_call(LispObject d, LispObject f, unsigned flags);
  LispObject run_other_machine(LispObject x);
  void push_return_frame(std::uint32_t resume);
  void push_call_markers(LispObject d, LispObject f, LispObject env, unsigned flags);
  void enter_callee(LispObject x, bool tail);
  bool return_processing();
  bool quick_return(std::uint32_t& pc);
  bool quick_leave_return(std::uint32_t& pc);
  void linkcall();
  void native_call(std::uint8_t op);
  void push_native_result(LispObject r, std::uint32_t argc);
  void ccall();

  // ---- frames ----
  void enter(bool env_frame);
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
  void push_strings();
  void push_symbols(std::uint32_t length, bool autolisp);
  void make_module_instruction(bool wide);
  // READLIT, MODULE, MODULEW, STRINGS, SYMBOLS, ASYMBOLS: their length
  // comes from their operands; advances pc_ past the instruction.
  void variable_length_instruction(std::uint8_t op);
  void set_module_literal(std::uint32_t index);
  void fill_module_literals(std::uint32_t first, std::uint32_t count);
  void set_global(LispObject s);
  void define_global(LispObject s, bool constant);
  void push_environment_location(std::uint32_t depth, std::uint32_t index);
  void make_closure_instruction(std::uint32_t lit);
  bool apply_instruction(bool tail);
  void local_call(std::uint32_t argc, std::uint32_t target, bool drop, std::uint32_t length);
};

// The common call: a compiled function of this module, its result wanted,
// nothing traced or profiled; inline, since the loop makes it constantly.
// pc is the resume offset and becomes the callee's entry; top is the view
// of the value stack that the caller holds (the loop's registers, or the
// activation's own), written back only when a frame needs a new segment.
template <bool S>
template <class Top>
__attribute__((always_inline)) inline bool Machine<S>::quick_call(LispObject d, int argc, unsigned flags, std::uint32_t& pc,
                                                                  Top& top) {
  arg_count = static_cast<std::int16_t>(argc);
  // The common call: a compiled function of this module, its result
  // wanted, nothing traced or profiled.  Nothing here can allocate but a
  // control-stack segment, and nothing needs protecting then: the callee
  // is a literal's value or on the way from the value stack to the module.
  if ((flags & CF_RESULT) && !sys_trace_enabled && !xprofile_enabled) {
    // Symbols and xsubrs live in fixed pages: the page's type id decides.
    LispObject f = d;
    if (!(flags & CF_DIRECT) && heapp(d) && page_of(d)->nd_tid == TID_SYMBOL) f = symbol_value(d);
    if (heapp(f) && page_of(f)->nd_tid == TID_XSUBR && xsubr_of(f)->module == module_) [[likely]] {
      const std::uint32_t seg = hot_stacks[HOT_VALUE].node->top;
      const std::uint32_t locals = locals_ != nullptr ? cage::off(locals_) : 0;
      if (!cpush_call_frame_fast(local_count_, locals, pc, seg)) {
        // A new control-stack segment may collect: the value stack must
        // show its true top first.
        top.sync();
        cpush_call_frame(local_count_, locals, pc, seg);
        top.reload();
      }
      pc = static_cast<std::uint32_t>(xsubr_of(f)->entry);
      locals_ = nullptr;
      local_count_ = 0;
      return true;
    }
  }
  return false;
}

template <bool S>
__attribute__((always_inline)) inline void Machine<S>::call(LispObject d, int argc, unsigned flags) {
  if (!quick_call(d, argc, flags, pc_, vs_)) general_sequence(d, argc, flags);
}

}  // namespace bytecode
