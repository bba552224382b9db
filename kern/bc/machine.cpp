// The interpreter loop of both byte-code machines, with the hot paths it
// inlines: instruction fetch, the common call, entry, leave and return.
#include "machine.h"

#include <cstdint>
#include <cstring>

#include "../dm/dms.h"
#include "../dm/gc.h"
#include "../fns/lbox.h"
#include "../fns/lvector.h"
#include "../io/reader.h"
#include "../io/stream.h"
#include "../src/bind.h"
#include "../src/cons.h"
#include "../src/err.h"
#include "../src/hash.h"
#include "../src/host.h"
#include "../src/inisym.h"
#include "../src/location.h"
#include "../src/nstack.h"
#include "../src/trace.h"
#include "../src/cntx.h"
#include "activation.h"

LispObject current_module = NIL;
GC_PROTECT_STATIC(current_module);

namespace bytecode {

void value_underflow() { lisp_error("value stack underflow in byte code"); }
void bad_literal_index(std::uint32_t i) {
  lisp_error("literal index outside its module:", make_fixnum(static_cast<std::int32_t>(i)));
}
void bad_loop_count(std::uint32_t n) {
  lisp_error("LOOP count outside its frame:", make_fixnum(static_cast<std::int32_t>(n)));
}
void bad_local_index(std::uint32_t i) {
  lisp_error("local index outside its frame:", make_fixnum(static_cast<std::int32_t>(i)));
}

namespace {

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

// The value-stack depth below the arguments of the call being made.
inline std::uint32_t argument_floor() {
  std::int64_t floor = std::int64_t{stack_count(value_stack)} - (arg_count > 0 ? arg_count : 0);
  return floor > 0 ? static_cast<std::uint32_t>(floor) : 0;
}

}  // namespace

// ---- activation --------------------------------------------------------------------------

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

// ---- hot paths ---------------------------------------------------------------------------

// Leave frame when the frame lies in the locals stack's top segment and
// there is no environment, as it usually does.
template <bool S>
__attribute__((always_inline)) inline bool Machine<S>::quick_leave() {
  if (env_chain != NIL || locals_ == nullptr) return false;
  const HotStack& h = hot_stacks[HOT_LOCALS];
  std::uint32_t at = cage::off(locals_);
  StackSegment* g = h.seg;
  if (at < h.slots || at > g->free || (at - h.slots) % 4 != 0) return false;
  g->free = at;
  locals_ = nullptr;
  local_count_ = 0;
  return true;
}

// The return of the common call: the segment marker of an unchanged
// segment over a short return frame.  Answers false, having done nothing,
// for anything else.
template <bool S>
__attribute__((always_inline)) inline bool Machine<S>::quick_return(std::uint32_t& pc) {
  const HotStack& h = hot_stacks[HOT_CONTROL];
  StackSegment* g = h.seg;
  if (g->free - h.slots < 20) return false;
  const std::uint32_t* w = cage::at<std::uint32_t>(g->free - 20);
  if (w[4] != CW_SEGMENT || w[3] != hot_stacks[HOT_VALUE].node->top || (w[2] & 0xFFFF) != CW_RESUME) return false;
  pc = w[2] >> 16;
  locals_ = w[1] != 0 ? cage::at<LispObject>(w[1]) : nullptr;
  local_count_ = w[0];
  g->free -= 20;
  return true;
}

// RETURN's short way: quick_leave and quick_return at once, both tested
// before either acts, so that the frame is cleared only once.  Answers
// false, having done nothing, when either would refuse.
template <bool S>
__attribute__((always_inline)) inline bool Machine<S>::quick_leave_return(std::uint32_t& pc) {
  if (env_chain != NIL || locals_ == nullptr) return false;
  std::uint8_t* const base = cage::base;
  const HotStack& l = hot_stacks[HOT_LOCALS];
  const HotStack& c = hot_stacks[HOT_CONTROL];
  StackSegment* const lg = l.seg;
  StackSegment* const cg = c.seg;
  const auto at = static_cast<std::uint32_t>(reinterpret_cast<std::uint8_t*>(locals_) - base);
  const std::uint32_t cfree = cg->free;
  // The locals lie in the locals stack's top segment (slots <= at <= free).
  if (at - l.slots > lg->free - l.slots || (at - l.slots) % 4 != 0 || cfree - c.slots < 20) return false;
  const auto* w = reinterpret_cast<const std::uint32_t*>(base + cfree - 20);
  if (w[4] != CW_SEGMENT || w[3] != hot_stacks[HOT_VALUE].node->top || (w[2] & 0xFFFF) != CW_RESUME) return false;
  lg->free = at;
  pc = w[2] >> 16;
  locals_ = w[1] != 0 ? reinterpret_cast<LispObject*>(base + w[1]) : nullptr;
  local_count_ = w[0];
  cg->free = cfree - 20;
  return true;
}

// ---- the loop --------------------------------------------------------------------------------

template <bool S>
LispObject Machine<S>::run() {
  // Each handler ends by fetching and dispatching the next instruction
  // itself (NEXT), so that the branch predictor learns instruction pairs.
  // A computed goto runs no destructors: no handler may hold an object
  // with one (a GcProtect, a scope), or its frame would stay linked;
  // the checks of the loop head run only near the end of the code and at
  // the break poll, and always in the S machine.
  // Indexed by the whole byte: the fast machine ignores the breakpoint
  // bit, so both halves lead to the same handlers.
  static void* labels[256];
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
    for (int i = 0; i < 128; ++i) labels[i + 128] = labels[i];
    labels_ready = true;
  }
#define OPCASE(name) \
  case OP_##name:    \
  L_##name:
#define NEXT()                                                                          \
  do {                                                                                  \
    if constexpr (S) goto next_instruction;                                             \
    if (--budget < 0) [[unlikely]]                                                      \
      goto next_instruction;                                                            \
    if (CHECKED && pc >= safe_end && !fits_near_end(pc)) [[unlikely]]                   \
      goto next_instruction;                                                            \
    goto *labels[code[pc]];                                                             \
  } while (0)
  std::int32_t budget = S ? S_BREAK_POLL : L_BREAK_POLL;
  std::uint8_t byte = 0, op = 0;
  // What PUSHLOCAL and PUSHGVAL hand to their shared tail.
  LispObject pushed = NIL;
  std::uint32_t push_length = 0;
  // The fetch state lives in locals, where the compiler keeps it in
  // registers; the members are brought up to date around every call of a
  // member function (SAVE) and read back after it (LOAD).
  std::uint32_t pc = pc_;
  std::uint8_t* code = code_;
  std::uint32_t safe_end = safe_end_;
  std::conditional_t<S, DirectTop, RegisterTop> vr(vs_);
#define SAVE() (pc_ = pc, vr.store())
#define LOAD() (pc = pc_, code = code_, safe_end = safe_end_, vr.load())
#define OUT(call) (SAVE(), call, LOAD())
// A call from the loop: the common one changes only the pc and the frame,
// and leaves the code and the value stack's registers as they are.
#define CALL(d, argc, flags) \
  do {                                                 \
    if (!quick_call(d, argc, flags, pc, vr)) OUT(general_sequence(d, argc, flags)); \
  } while (0)
// The opcode of the instruction being run, for the handlers that serve
// several (the fast machine's dispatch does not keep it).
#define OPC static_cast<std::uint8_t>(code[pc] & 0x7F)
  auto relative_to = [](std::uint32_t next, std::int32_t rel) { return next + static_cast<std::uint32_t>(rel); };
  // Near the end of the code an instruction is dispatched only when it
  // lies within it (the others have their own checks); the handlers that
  // look at the instructions after their own do so only below safe_end.
  auto fits_near_end = [this, &code](std::uint32_t at) __attribute__((always_inline)) {
    return at < code_length_ && at + fixed_lengths[code[at] & 0x7F] <= code_length_;
  };
  // The fast machine runs the shortnum operation at q on the values a and
  // b together with the instructions that brought them (see PUSHLOCAL and
  // PUSHBYTE).  Answers NO_STEP when the operation is not one of these or
  // a sum leaves the shortnums; VALUE_STEP with the result in r and pc
  // past the operation; JUMP_STEP, for a comparison that a conditional
  // jump tests, with pc at the jump's destination.  The caller has made
  // sure that the operation and a jump after it lie within the code.
  enum Step { NO_STEP, VALUE_STEP, JUMP_STEP };
  auto shortnum_step = [relative_to](const std::uint8_t* code, std::int32_t a, std::int32_t b, std::uint32_t q, LispObject& r, std::uint32_t& to)
      __attribute__((always_inline)) -> Step {
    const std::uint8_t o = code[q] & 0x7F;
    if (o == OP_ADD || o == OP_SUB) {
      const std::int32_t v = o == OP_ADD ? a + b : a - b;
      if (!fits_shortnum(v)) return NO_STEP;
      r = make_shortnum(v);
      to = q + 1;
      return VALUE_STEP;
    }
    if (o < OP_GT || o > OP_LE) return NO_STEP;
    const bool c = o == OP_LT ? a < b : o == OP_GT ? a > b : o == OP_LE ? a <= b : a >= b;
    if (const std::uint8_t j = code[q + 1] & 0x7F; j == OP_JUMPT || j == OP_JUMPNIL) {
      to = c == (j == OP_JUMPT) ? relative_to(q + 4, code_s16(code + q + 2)) : q + 4;
      return JUMP_STEP;
    }
    r = lisp_bool(c);
    to = q + 1;
    return VALUE_STEP;
  };
  for (;;) {
  next_instruction:
    if (--budget < 0) [[unlikely]] {
      budget = S ? S_BREAK_POLL : L_BREAK_POLL;
      SAVE();
      if (!S || pc > 0) poll_break();
      LOAD();
    }
    if (CHECKED && pc >= safe_end && !fits_near_end(pc)) [[unlikely]] {
      SAVE();
      check_fetch();
      LOAD();
    }
    byte = code[pc];
    op = byte & static_cast<std::uint8_t>(~BREAKPOINT_BIT);
    if constexpr (S) {
      const Instruction* in = instruction(op);
      SAVE();
      if (in == nullptr || !in->s_machine) bad_instruction(byte);
      LOAD();
      bool breakpoint = (byte & BREAKPOINT_BIT) != 0;
      bool marker = op == OP_STEPA || op == OP_STEPB;
      if ((breakpoint || (marker && bpt_stop_flag)) && trace_local_) {
        vr.sync();
        if (pc == 0 || op == OP_RETURN || op == OP_UNBINDRET) {
          bpt_stop_flag = true;
        } else {
          OUT(stepping_point(pc, breakpoint ? 1 : 0));
        }
      }
      if ((op == OP_RETURN || op == OP_UNBINDRET) && trace_local_ && bpt_stop_flag) {
        vr.sync();
        OUT(stepping_point(pc, breakpoint ? 5 : 4));
      }
    }
    switch (op) {
      OPCASE(PUSHNIL)
        vr.push(NIL);
        pc += 1;
        NEXT();
      OPCASE(PUSHT)
        vr.push(T);
        pc += 1;
        NEXT();
      OPCASE(PUSHGVAL)
        pushed = symbol_value(symbol_literal(code_u16(code + pc + (1))));
        push_length = 3;
        goto push_variable;
      OPCASE(PUSHEVAR)
        vr.push(env_item(code[pc + (1)], code[pc + (2)]));
        pc += 3;
        NEXT();
      OPCASE(PUSHLOCAL)
        pushed = local(code[pc + (1)]);
        push_length = 2;
        goto push_variable;
      push_variable:
        // PUSHLOCAL and PUSHGVAL, the value in pushed and the instruction's
        // length in push_length.
        if constexpr (!S) {
          const std::uint32_t q = pc + push_length;  // the next instruction
          const LispObject v = pushed;
          // A type guard on the variable (TYPEP and JUMPT or JUMPNIL after
          // it) tests the value without pushing it; the two instructions
          // lie within the code when this one starts below safe_end less
          // its length and one.
          const std::uint8_t next = pc + push_length - 1 < safe_end ? code[q] & 0x7F : OP_NOP;
          if (next == OP_TYPEP) {
            if (const std::uint8_t j = code[q + 2] & 0x7F; j == OP_JUMPT || j == OP_JUMPNIL) {
              const std::int8_t id = static_cast<std::int8_t>(code[q + 1]);
              // The compiler's guards test for shortnums: one bit.
              const bool is = id == TID_SHORTNUM ? shortnump(v) : v != NIL && lisp_type_id(v) == id;
              budget -= 2;
              pc = is == (j == OP_JUMPT) ? relative_to(q + 5, code_s16(code + q + 3)) : q + 5;
              NEXT();
            }
          }
          // The variable and a constant or a local into a shortnum
          // operation: two pushes, the operation and maybe its jump in
          // one step (six bytes after this instruction at most).
          // (Before a second local is read, the operation's byte is
          // tested, so that pushing a call's arguments reads no more.)
          if ((next == OP_PUSHBYTE ||
               (next == OP_PUSHLOCAL && static_cast<std::uint8_t>((code[q + 2] & 0x7F) - OP_ADD) <= OP_LE - OP_ADD)) &&
              shortnump(v) && pc + push_length < safe_end) {
            const LispObject w = next == OP_PUSHBYTE ? make_shortnum(static_cast<std::int8_t>(code[q + 1])) : local(code[q + 1]);
            LispObject r = NIL;
            if (shortnump(w)) {
              if (Step step = shortnum_step(code, shortnum_value(v), shortnum_value(w), q + 2, r, pc); step != NO_STEP) {
                budget -= step == JUMP_STEP ? 3 : 2;
                if (step == VALUE_STEP) {
                  // A result that SETLOCAL stores at once goes straight
                  // into the local (both of its bytes lie within the six
                  // after this instruction).
                  if ((code[pc] & 0x7F) == OP_SETLOCAL) {
                    local(code[pc + 1]) = r;
                    pc += 2;
                    budget -= 1;
                    NEXT();
                  }
                  vr.push(r);
                }
                NEXT();
              }
            }
          }
          // Nearer the end, where a function's last sum or difference
          // before its RETURN lies, a sum or difference of the variable
          // and a constant or a local still runs as one step.
          if (pc + push_length >= safe_end && q + 2 < code_length_ && shortnump(v)) [[unlikely]] {
            const std::uint8_t n = code[q] & 0x7F, o = code[q + 2] & 0x7F;
            if ((n == OP_PUSHBYTE || n == OP_PUSHLOCAL) && (o == OP_ADD || o == OP_SUB)) {
              const LispObject w = n == OP_PUSHBYTE ? make_shortnum(static_cast<std::int8_t>(code[q + 1])) : local(code[q + 1]);
              LispObject r = NIL;
              if (shortnump(w) && shortnum_step(code, shortnum_value(v), shortnum_value(w), q + 2, r, pc) == VALUE_STEP) {
                budget -= 2;
                vr.push(r);
                NEXT();
              }
            }
          }
        }
        vr.push(pushed);
        pc += push_length;
        NEXT();
      OPCASE(SETGVAL) {
        LispObject s = symbol_literal(code_u16(code + pc + (1)));
        if (S && trace_local_) store_trace_position(pc);
        OUT(set_global(s));
        pc += 3;
        NEXT();
      }
      OPCASE(SETEVAR) {
        LispObject& item = env_item(code[pc + (1)], code[pc + (2)]);
        item = vr.pop();
        pc += 3;
        NEXT();
      }
      OPCASE(SETLOCAL) {
        LispObject& l = local(code[pc + (1)]);
        l = vr.pop();
        pc += 2;
        NEXT();
      }
      OPCASE(PUSHLIT)
        vr.push(literal(code_u16(code + pc + (1))));
        pc += 3;
        NEXT();
      OPCASE(POP)
        vr.pop();
        pc += 1;
        NEXT();
      OPCASE(DUP) {
        LispObject t = vr.top();
        vr.push(t);
        pc += 1;
        NEXT();
      }
      OPCASE(CLOSURE)
        OUT(make_closure_instruction(code_u16(code + pc + (1))));
        pc += 3;
        NEXT();
      OPCASE(JUMPNIL)
        pc = vr.pop() == NIL ? relative_to(pc + 3, code_s16(code + pc + 1)) : pc + 3;
        NEXT();
      OPCASE(JUMPT)
        pc = vr.pop() != NIL ? relative_to(pc + 3, code_s16(code + pc + 1)) : pc + 3;
        NEXT();
      OPCASE(JUMPTKEEP)
        if (vr.top() != NIL) {
          pc = relative_to(pc + 3, code_s16(code + pc + 1));
        } else {
          vr.pop();
          pc += 3;
        }
        NEXT();
      OPCASE(JUMPNILKEEP)
        if (vr.top() == NIL) {
          pc = relative_to(pc + 3, code_s16(code + pc + 1));
        } else {
          vr.pop();
          pc += 3;
        }
        NEXT();
      OPCASE(JUMP)
        pc = relative_to(pc + 3, code_s16(code + pc + 1));
        NEXT();
      OPCASE(JUMPL)
        pc = relative_to(pc + 5, code_s32(code + pc + 1));
        NEXT();
      OPCASE(PUSHEVARLOC)
        OUT(push_environment_location(code[pc + (1)], code[pc + (2)]));
        pc += 3;
        NEXT();
      OPCASE(CALL) {
        const std::uint8_t argc = code[pc + (1)];
        LispObject d = vr.pop();
        pc += 2;
        CALL(d, argc, CF_RESULT);
        NEXT();
      }
      OPCASE(CALLSYM) {
        const std::uint8_t argc = code[pc + (1)];
        LispObject d = literal(code_u16(code + pc + (2)));
        if (S && trace_local_) store_trace_position(pc);
        pc += 4;
        CALL(d, argc, CF_RESULT);
        NEXT();
      }
      OPCASE(CALLSYMDROP) {
        const std::uint8_t argc = code[pc + (1)];
        LispObject d = literal(code_u16(code + pc + (2)));
        pc += 4;
        CALL(d, argc, 0);
        NEXT();
      }
      OPCASE(CALLF) {
        const std::uint8_t argc = code[pc + (1)], flags = code[pc + (2)];
        LispObject d = vr.pop();
        if (S && trace_local_) store_trace_position(pc);
        pc += 3;
        CALL(d, argc, flags & 7u);
        NEXT();
      }
      OPCASE(CALLSYMF) {
        const std::uint8_t argc = code[pc + (1)], flags = code[pc + (4)];
        LispObject d = literal(code_u16(code + pc + (2)));
        if (S && trace_local_) store_trace_position(pc);
        // A fast link leaves a NOP after the call; the return steps over it.
        if (!S && pc < safe_end && code[pc + 5] == OP_NOP) {
          pc += 1;
          budget -= 1;
        }
        pc += 5;
        CALL(d, argc, flags & 7u);
        NEXT();
      }
      OPCASE(FUNCALL) {
        const std::uint8_t argc = code[pc + (1)];
        LispObject d = vr.pop();
        pc += 2;
        CALL(d, argc, CF_RESULT | CF_XAPPLY | CF_DIRECT);
        NEXT();
      }
      OPCASE(XYFCALL) {
        const std::uint8_t argc = code[pc + (1)];
        LispObject d = vr.pop();
        if (!symbolp(d)) {
          vr.sync();
          lisp_error("XYFCALL func corrupted: not a symbol:", d);
        }
        if (S && trace_local_) store_trace_position(pc);
        pc += 2;
        CALL(d, argc, CF_RESULT | CF_XAPPLY);
        NEXT();
      }
      OPCASE(APPLY)
        if (S && trace_local_) store_trace_position(pc);
        OUT(apply_instruction(false));
        NEXT();
      OPCASE(TAPPLY) {
        SAVE();
        bool continues = apply_instruction(true);
        LOAD();
        SAVE();
        if (!continues && return_processing()) return result_;
        LOAD();
        NEXT();
      }
      OPCASE(ENTER)
        if constexpr (!S) {
          // ENTER with at most 255 locals, required and optional
          // parameters only and no environment: the locals go into the
          // locals stack's top segment and the arguments come straight off
          // the top, when both have room; anything else takes the general
          // entry below.  A negative argument count fails n <= npos.
          const std::uint32_t nloc = code[pc + 1], nreq = code[pc + 2], npos = code[pc + 3];
          const auto n = static_cast<std::uint32_t>(arg_count);
          StackSegment* g = hot_stacks[HOT_LOCALS].seg;
          if (code[pc + 4] == 0 && n - nreq <= npos - nreq && nreq <= npos && npos <= nloc && env_chain == NIL &&
              vr.fast_room(ENTRY_VALUE_RESERVE) && g->end - g->free >= 4 * nloc && vr.has(n)) [[likely]] {
            LispObject* args = vr.need(n);
            LispObject* l = cage::at<LispObject>(g->free);
            std::uint32_t i = 0;
            for (; i < n; ++i) l[i] = args[i];
            for (; i < nloc; ++i) l[i] = NIL;
            g->free += 4 * nloc;
            vr.drop(n);
            locals_ = l;
            local_count_ = nloc;
            pc += 5;
            NEXT();
          }
        }
        goto general_enter;
      OPCASE(ENTERENV)
      general_enter:
        OUT(function_entry_trace());
        OUT(enter(OPC == OP_ENTERENV));
        pc += 5;
        if constexpr (S) {
          OUT(after_function_entry((byte & BREAKPOINT_BIT) != 0));
        }
        NEXT();
      OPCASE(ENTERDYN)
        OUT(function_entry_trace());
        OUT(enter_dynamic());
        pc += 3;
        if constexpr (S) {
          OUT(after_function_entry((byte & BREAKPOINT_BIT) != 0));
        }
        NEXT();
      OPCASE(RETURN)
        vr.need(1);
        if (quick_leave_return(pc)) NEXT();
        if (!quick_leave()) OUT(leave_frame());
        if (quick_return(pc)) NEXT();
        SAVE();
        if (return_processing()) return result_;
        LOAD();
        NEXT();
      OPCASE(RETT)
      OPCASE(RETNIL) {
        LispObject t = vr.top();
        if ((t != NIL) == (OPC == OP_RETT)) {
          OUT(leave_frame());
          SAVE();
          if (return_processing()) return result_;
          LOAD();
        } else {
          vr.pop();
          pc += 1;
        }
        NEXT();
      }
      OPCASE(LEAVEDROP)
        vr.need(1);
        OUT(leave_frame());
        vr.pop();
        arg_count = 0;
        pc += 1;
        NEXT();
      OPCASE(LCALL)
      OPCASE(LCALLDROP)
        OUT(local_call(code[pc + (1)], code_u16(code + pc + (2)), OPC == OP_LCALLDROP, 4));
        NEXT();
      OPCASE(LCALLL)
        OUT(local_call(code[pc + (1)], code_u32(code + pc + 2), false, 6));
        NEXT();
      OPCASE(TLCALL)
        OUT(leave_frame());
        arg_count = code[pc + (1)];
        pc = code_u16(code + pc + (2));
        NEXT();
      OPCASE(LOOP) {
        const std::uint32_t n = code[pc + 1];
        if (CHECKED && n > local_count_) [[unlikely]] {
          vr.sync();
          bad_loop_count(n);
        }
        LispObject* p = vr.need(n);
        for (std::uint32_t i = 0; i < n; ++i) locals_[i] = p[i];
        vr.drop(n);
        pc = code_u16(code + pc + 2);
        NEXT();
      }
      OPCASE(TCALL) {
        const std::uint8_t argc = code[pc + (1)];
        // Nothing allocates before tail_call protects d.
        LispObject d = vr.pop();
        OUT(leave_frame());
        SAVE();
        bool continues = tail_call(d, argc);
        LOAD();
        SAVE();
        if (!continues && return_processing()) return result_;
        LOAD();
        NEXT();
      }
      OPCASE(TCALLSYM) {
        const std::uint8_t argc = code[pc + (1)];
        LispObject d = literal(code_u16(code + pc + (2)));
        OUT(leave_frame());
        SAVE();
        bool continues = tail_call(d, argc);
        LOAD();
        SAVE();
        if (!continues && return_processing()) return result_;
        LOAD();
        NEXT();
      }
      OPCASE(DEFCONST)
      OPCASE(DEFVAR) {
        LispObject s = symbol_literal(code_u16(code + pc + (1)));
        if (S && trace_local_) store_trace_position(pc);
        OUT(define_global(s, OPC == OP_DEFCONST));
        pc += 3;
        NEXT();
      }
      OPCASE(BIND) {
        const std::uint32_t n = code[pc + (1)];
        for (std::uint32_t i = 0; i < n; ++i) {
          LispObject* p = vr.need(2);
          vr.sync();
          bind(p[0], p[1]);
          vr.reload();
          vr.need(2);
          vr.drop(2);
        }
        pc += 2;
        NEXT();
      }
      OPCASE(UNBIND)
        OUT(unbind_bindings(code[pc + (1)]));
        pc += 2;
        NEXT();
      OPCASE(UNBINDRET)
        OUT(unbind_bindings(code_u16(code + pc + (1))));
        vr.need(1);
        if (quick_return(pc)) NEXT();
        SAVE();
        if (return_processing()) return result_;
        LOAD();
        NEXT();
      OPCASE(NOP)
      OPCASE(STEPA)
      OPCASE(STEPB)
        pc += 1;
        NEXT();
      OPCASE(NOT) {
        LispObject& t = vr.top();
        t = lisp_bool(t == NIL);
        pc += 1;
        NEXT();
      }
      OPCASE(ATOM) {
        LispObject& t = vr.top();
        t = lisp_bool(!consp(t));
        pc += 1;
        NEXT();
      }
      OPCASE(TYPEP) {
        LispObject& t = vr.top();
        const std::int8_t id = static_cast<std::int8_t>(code[pc + (1)]);
        const bool is = id == TID_SHORTNUM ? shortnump(t) : t != NIL && lisp_type_id(t) == id;
        if constexpr (!S) {
          // A test followed by its conditional jump (the compiler's type
          // guards) runs as one step.
          if (const std::uint8_t j = pc < safe_end ? code[pc + 2] & 0x7F : OP_NOP; j == OP_JUMPT || j == OP_JUMPNIL) {
            vr.drop(1);
            budget -= 1;
            pc = is == (j == OP_JUMPT) ? relative_to(pc + 5, code_s16(code + pc + 3)) : pc + 5;
            NEXT();
          }
        }
        t = lisp_bool(is);
        pc += 2;
        NEXT();
      }
      OPCASE(EQ) {
        LispObject* p = vr.need(2);
        p[0] = lisp_bool(p[0] == p[1]);
        vr.drop(1);
        pc += 1;
        NEXT();
      }
      OPCASE(CAR)
      OPCASE(CDR) {
        LispObject& t = vr.top();
        if (consp(t)) {
          t = OPC == OP_CAR ? car_ref(t) : cdr_ref(t);
        } else if (t != NIL) {
          vr.sync();
          bad_type("listp", t);
        }
        pc += 1;
        NEXT();
      }
      OPCASE(CONS) {
        LispObject* p = vr.need(2);
        vr.sync();
        LispObject c = cons(p[0], p[1]);
        // The allocation left the value stack as it was, so the two values
        // are still in the top segment and need allocates nothing.
        vr.reload();
        p = vr.need(2);
        p[0] = c;
        vr.drop(1);
        pc += 1;
        NEXT();
      }
      OPCASE(LIST)
        OUT(make_list(code[pc + (1)]));
        pc += 2;
        NEXT();
      OPCASE(LISTW)
        OUT(make_list(code_u16(code + pc + (1))));
        pc += 3;
        NEXT();
      OPCASE(VECTOR)
        OUT(make_vector_of(code_u16(code + pc + (1))));
        pc += 3;
        NEXT();
      OPCASE(BOX) {
        LispObject& t = vr.top();
        vr.sync();
        LispObject b = make_box(t);
        vr.reload();  // as for CONS: the top is where it was
        vr.top() = b;
        pc += 1;
        NEXT();
      }
      OPCASE(PUSHBYTE) {
        const std::int32_t k = static_cast<std::int8_t>(code[pc + (1)]);
        if constexpr (!S) {
          // A small constant operand of the shortnum arithmetic and
          // comparisons goes straight into the operation on the top (and
          // on into the jump that tests a comparison).
          if (LispObject* p = vr.peek(); p != nullptr && shortnump(*p) && pc < safe_end) {
            LispObject r = NIL;
            if (Step step = shortnum_step(code, shortnum_value(*p), k, pc + 2, r, pc); step != NO_STEP) {
              budget -= step == JUMP_STEP ? 2 : 1;
              if (step == JUMP_STEP) vr.drop(1);
              else *p = r;
              NEXT();
            }
          }
        }
        vr.push(make_shortnum(k));
        pc += 2;
        NEXT();
      }
      OPCASE(PUSHINT) {
        std::int32_t v = code_s32(code + pc + 1);
        if (fits_shortnum(v)) {
          vr.push(make_shortnum(v));
        } else {
          vr.sync();
          LispObject n = make_longnum(v);
          vr.reload();
          vr.push(n);
        }
        pc += 5;
        NEXT();
      }
      OPCASE(MAKEXSUBR)
        OUT(make_xsubr_instruction());
        pc += 1;
        NEXT();
      OPCASE(READLIT)
      OPCASE(MODULE)
      OPCASE(MODULEW)
      OPCASE(STRINGS)
      OPCASE(SYMBOLS)
      OPCASE(ASYMBOLS)
        OUT(variable_length_instruction(OPC));
        NEXT();
      OPCASE(SETMLIT)
        OUT(set_module_literal(code_u16(code + pc + (1))));
        pc += 3;
        NEXT();
      OPCASE(SETLIT) {
        LispObject& l = literal(code_u16(code + pc + (1)));
        l = vr.pop();
        pc += 3;
        NEXT();
      }
      OPCASE(FILLMLIT)
        OUT(fill_module_literals(code_u16(code + pc + (1)), code_u16(code + pc + (3))));
        pc += 5;
        NEXT();
      OPCASE(NCALL)
      OPCASE(XNCALL) {
        if constexpr (!S) {
          // The common native call, in the loop: an entry of the kind the
          // instruction calls, its arguments in the top segment.  The
          // arguments stay on the value stack through the call, where the
          // collector sees them, and the result takes their place.
          const std::uint32_t argc = code[pc + 1];
          const std::uint32_t h = code_u32(code + pc + 2);
          const NativeKind kind = native_entry_kind(h);
          const bool variadic = OPC == OP_NCALL;
          const bool fits = variadic ? kind == NativeKind::Ssubr
                                     : argc <= 3 && kind == static_cast<NativeKind>(static_cast<int>(NativeKind::Nsubr0) + argc);
          if (fits && vr.has(argc)) {
            const NativeEntry e = native_entry(h);
            const LispObject* a = vr.need(argc);
            SAVE();
            vs_.sync();
            stack_push(save_stack, module_);
            arg_count = static_cast<std::int16_t>(argc);
            LispObject r = NIL;
            if (variadic) {
              r = reinterpret_cast<SsubrFn>(e)(static_cast<int>(argc), const_cast<LispObject*>(a));
            } else {
              call_nsubr_entry(e, static_cast<std::int32_t>(argc), a, r);
            }
            stack_pop(save_stack);
            current_module = module_;
            vs_.reload();
            LOAD();
            if (vr.has(argc) && (argc > 0 || vr.fast_room(1))) {
              vr.drop(argc);
              vr.push(r);
            } else {
              OUT(push_native_result(r, argc));
            }
            pc += 6;
            NEXT();
          }
        }
        OUT(native_call(OPC));
        NEXT();
      }
      OPCASE(CCALL)
        OUT(ccall());
        NEXT();
      OPCASE(LINKCALL)
        OUT(linkcall());
        NEXT();
      OPCASE(ADD)
      OPCASE(SUB)
        if (LispObject* p = vr.need(2); shortnump(p[0]) && shortnump(p[1])) [[likely]] {
          std::int64_t r = OPC == OP_ADD ? std::int64_t{shortnum_value(p[0])} + shortnum_value(p[1])
                                        : std::int64_t{shortnum_value(p[0])} - shortnum_value(p[1]);
          if (fits_shortnum(static_cast<std::int32_t>(r)) && r == static_cast<std::int32_t>(r)) {
            p[0] = make_shortnum(static_cast<std::int32_t>(r));
            vr.drop(1);
            pc += 1;
            NEXT();
          }
        }
        OUT(binary_fixnum(OPC));
        pc += 1;
        NEXT();
      OPCASE(GT)
      OPCASE(LT)
      OPCASE(GE)
      OPCASE(LE)
        if (LispObject* p = vr.need(2); shortnump(p[0]) && shortnump(p[1])) [[likely]] {
          // Shortnum words order as their values do.
          auto a = static_cast<std::int32_t>(p[0]), b = static_cast<std::int32_t>(p[1]);
          bool r = OPC == OP_LT ? a < b : OPC == OP_GT ? a > b : OPC == OP_LE ? a <= b : a >= b;
          p[0] = lisp_bool(r);
          vr.drop(1);
          pc += 1;
          NEXT();
        }
        OUT(binary_fixnum(OPC));
        pc += 1;
        NEXT();
      OPCASE(MUL)
      OPCASE(DIV)
      OPCASE(MOD)
        OUT(binary_fixnum(OPC));
        pc += 1;
        NEXT();
      OPCASE(INC)
      OPCASE(DEC)
        if (LispObject& t = vr.top(); shortnump(t)) [[likely]] {
          std::int32_t r = shortnum_value(t) + (OPC == OP_INC ? 1 : -1);
          if (fits_shortnum(r)) {
            t = make_shortnum(r);
            pc += 1;
            NEXT();
          }
        }
        OUT(unary_fixnum(OPC));
        pc += 1;
        NEXT();
      OPCASE(PUSHLOCALW)
        vr.push(local(code_u16(code + pc + (1))));
        pc += 3;
        NEXT();
      OPCASE(SETLOCALW) {
        LispObject& l = local(code_u16(code + pc + (1)));
        l = vr.pop();
        pc += 3;
        NEXT();
      }
      OPCASE(CLEARLOCALW)
        local(code_u16(code + pc + (1))) = NIL;
        pc += 3;
        NEXT();
      OPCASE(CLEARLOCAL)
        local(code[pc + (1)]) = NIL;
        pc += 2;
        NEXT();
      default:
      L_INVALID:
        OUT(bad_instruction(code[pc]));
    }
  }
}
#undef OPC
#undef CALL
#undef SAVE
#undef LOAD
#undef NEXT
#undef OPCASE

template class Machine<false>;
template class Machine<true>;

}  // namespace bytecode

using bytecode::Machine;

LispObject run_xsubr(LispObject x) {
  check_native_depth();
  LispObject m = xsubr_of(x)->module;
  if (!modulep(m)) lisp_error("bad xsubr module:", m);
  if (module_of(m)->sis != 0) return Machine<true>(x).run();
  return Machine<false>(x).run();
}

namespace {

// The evaluator runs compiled functions here; contexts and the registers
// saved around hooks keep the current module.
void install_machines() {
  run_compiled = run_xsubr;
  context_hooks.current_module = &current_module;
}
INIT_HOOK(1, install_machines);

}  // namespace
