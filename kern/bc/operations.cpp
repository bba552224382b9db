// The byte-code instructions that do more than move a word: fixnum
// arithmetic, building lists, vectors, modules and compiled functions,
// literals read from the code, globals and closures.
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
#include "activation.h"

namespace bytecode {

namespace {

// Runs the instructions whose operands and results live on the value stack, with helpers for
// checking fixnums and resolving modules. The handlers work through vs_, the machine's own view of
// value_stack: sync() comes before calls that may allocate, signal or use value_stack directly,
// and reload() comes before vs_ is used again. A new object is pushed at once or held by GcProtect
// while more work follows. Instructions with inline data enter through
// variable_length_instruction, whose helpers read from pc_ + 1 and leave pc_ for it to advance.
[[noreturn, gnu::cold]] void not_fixnum(const char* pred, LispObject o) { bad_type(pred, o); }

// A fixnum has two forms, short and long, and both give the same 32-bit value here. Anything else
// ends in bad_type under the predicate name the caller passed, so this returns only for a fixnum.
inline std::int32_t fixnum_operand(LispObject o, const char* pred) {
  if (shortnump(o)) [[likely]]
    return shortnum_value(o);
  if (longnump(o)) return fixnum_value(o);
  not_fixnum(pred, o);
}

// Keeps the low 32 bits. The sum, difference or product of two 32-bit values fits in 64 bits, so
// nothing overflows before this cut: 2147483647 + 1 becomes 0x80000000, which reads back as
// -2147483648.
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
      // The quotient -2147483648 / -1 does not fit in 32 bits and is undefined in C++, so the
      // negation is done in 64 bits and wraps back to -2147483648.
      if (b == -1) return static_cast<std::int32_t>(wrap(-std::int64_t{a}));
      // C++ division truncates toward zero: -7 / 2 gives -3, and the matching remainder below is
      // -1, with the sign of the dividend.
      return a / b;
    case OP_MOD:
      if (b == 0) lisp_error("modulo by zero (fixnum)");
      // The remainder by -1 is 0 for every dividend; answering directly keeps -2147483648 % -1,
      // undefined in C++, from being evaluated.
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

// A module operand: nil names the current module.
inline LispObject module_operand(LispObject m, LispObject current) {
  if (m == NIL) return current;
  return module_arg(m);
}

}  // namespace

// Replaces two operands by one result, the deeper one being the left operand. The opcode numbering
// matters: arithmetic must lie below OP_GT and the comparisons from OP_GT up, because op >= OP_GT
// alone chooses between them.
template <bool S>
void Machine<S>::binary_fixnum(std::uint8_t op) {
  LispObject* p = vs_.need(2);
  LispObject a = p[0], b = p[1];
  // Comparing two short fixnums yields just a truth value and allocates nothing, so this path
  // skips sync and reload. Arithmetic goes the long way even for short operands, since its result
  // may need a new object.
  if (shortnump(a) && shortnump(b) && op >= OP_GT) [[likely]] {
    p[0] = lisp_bool(comparison(op, shortnum_value(a), shortnum_value(b)));
    vs_.drop(1);
    return;
  }
  vs_.sync();
  std::int32_t x = fixnum_operand(a, "fixnump:");
  std::int32_t y = fixnum_operand(b, "fixnump:");
  LispObject r = op >= OP_GT ? lisp_bool(comparison(op, x, y)) : make_fixnum(arithmetic(op, x, y));
  // r is not on the stack yet, so it is protected until it has been stored over the left operand.
  GcProtect gr(r);
  vs_.reload();
  p = vs_.need(2);
  p[0] = r;
  vs_.drop(1);
}

// Any opcode other than OP_INC decrements. The result wraps like the binary arithmetic, so
// incrementing 2147483647 gives -2147483648.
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
  // Consing from the top operand down keeps push order: after pushing 1, 2, 3 the list grows as
  // (3), (2 3), (1 2 3). The operands stay on the stack until the last cons, where a collection
  // can still find them. With n = 0 the result is nil.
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
  // The operand pointer is taken after the vector has been allocated; the copying below allocates
  // nothing.
  LispObject* p = stack_contig_top(value_stack, n);
  for (std::uint32_t i = 0; i < n; ++i) vector_elt(v, static_cast<std::int32_t>(i)) = p[i];
  stack_drop(value_stack, n);
  stack_push(value_stack, v);
  vs_.reload();
}

// Operands are, from the deepest, module, code offset and name; the name may be nil or a symbol.
// They are dropped only after the new object exists, so a collection during make_xsubr still sees
// them.
template <bool S>
void Machine<S>::make_xsubr_instruction() {
  LispObject* p = vs_.need(3);
  LispObject m = p[0], offset = p[1], name = p[2];
  vs_.sync();
  if (name != NIL && !symbolp(name)) bad_type("symbolp", name);
  if (!fixnump(offset)) bad_type("fixnump", offset);
  std::int32_t at = fixnum_value(offset);
  module_arg(m);
  LispObject x = make_xsubr(m, at);
  xsubr_of(x)->name = name;
  stack_drop(value_stack, 3);
  stack_push(value_stack, x);
  vs_.reload();
}

// length covers the whole instruction: the opcode byte, the text and its NUL. The text is
// therefore length - 2 bytes, 5 for a length of 7.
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
  // Reading may have changed the current module, so it is set back to the one this code runs in.
  current_module = module_;
  stack_push(value_stack, v);
  vs_.reload();
}

// The data after the opcode is a 16-bit count, then for each string a 16-bit length and that many
// bytes, with no NUL between them.
template <bool S>
void Machine<S>::push_strings() {
  vs_.sync();
  std::uint32_t at = pc_ + 1;
  std::uint32_t n = code_u16(code_ + at);
  at += 2;
  for (std::uint32_t i = 0; i < n; ++i) {
    std::uint32_t len = code_u16(code_ + at);
    at += 2;
    LispObject s = make_string_copy(reinterpret_cast<const char*>(code_ + at), static_cast<std::int32_t>(len));
    // Pushed at once, so that the allocation of the next string cannot lose this one.
    stack_push(value_stack, s);
    at += len;
  }
  vs_.reload();
}

// The names lie one after another, each closed by a NUL, and an empty name or the end of the
// instruction stops the loop. The autolisp flag selects which intern function looks them up.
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
void Machine<S>::make_module_instruction(bool wide) {
  vs_.sync();
  std::uint32_t nlit = code_u16(code_ + pc_ + 1);
  std::uint32_t size = wide ? code_u32(code_ + pc_ + 3) : code_u16(code_ + pc_ + 3);
  // The body follows the opcode, the 16-bit literal count and the size: 1 + 2 + 2 = 5 bytes in, or
  // 1 + 2 + 4 = 7 when the size takes 32 bits.
  std::uint32_t body_at = pc_ + (wide ? 7 : 5);
  LispObject m = make_module(size, nlit, false);
  std::memcpy(module_code(m), code_ + body_at, size);
  stack_push(value_stack, m);
  vs_.reload();
}

template <bool S>
void Machine<S>::set_module_literal(std::uint32_t index) {
  LispObject* p = vs_.need(2);
  vs_.sync();
  LispObject m = module_operand(p[0], module_);
  if (index >= module_of(m)->lit_count) bad_literal_index(index);
  module_literals(m)[index] = p[1];
  vs_.reload();
  // Only the value goes; the module operand stays on the stack as it was given, nil included,
  // ready for the next literal.
  vs_.drop(1);
}

// Here the module lies on top of its literals, the reverse of set_module_literal, and the deepest
// value goes to index first. The module pushed back is the resolved one, even where the operand
// was nil.
template <bool S>
void Machine<S>::fill_module_literals(std::uint32_t first, std::uint32_t count) {
  LispObject mo = vs_.top();
  vs_.sync();
  LispObject m = module_operand(mo, module_);
  // The range is checked before anything is stored, and the error names the last index asked for:
  // first 2 with count 3 in a module of 4 literals reports 4.
  if (first + count > module_of(m)->lit_count) bad_literal_index(first + count - (count > 0 ? 1 : 0));
  vs_.reload();
  LispObject* p = vs_.need(count + 1);
  for (std::uint32_t i = 0; i < count; ++i) module_literals(m)[first + i] = p[i];
  vs_.drop(count + 1);
  vs_.push(m);
}

template <bool S>
void Machine<S>::set_global(LispObject s) {
  // The value is read but not popped, so it stays on the stack while symbol_assign runs.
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
  // The flag is set or cleared on every definition, so defining a former constant as a variable
  // lifts its protection.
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
  // Follows the chain depth links outward, so depth 0 is the innermost frame. The location needs
  // the frame object as well as the address of the slot inside it.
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

template <bool S>
void Machine<S>::variable_length_instruction(std::uint8_t op) {
  const std::uint32_t n = variable_length();
  switch (op) {
    case OP_READLIT:
      read_literal(n);
      break;
    case OP_MODULE:
    case OP_MODULEW:
      make_module_instruction(op == OP_MODULE);
      break;
    case OP_STRINGS:
      push_strings();
      break;
    default:
      push_symbols(n, op == OP_ASYMBOLS);
      break;
  }
  // pc_ moves only now, because the helpers find their data relative to the opcode; n counts the
  // opcode too, so this lands on the next instruction.
  pc_ += n;
}

// The member templates are defined in this source file, so both variants are instantiated
// explicitly for callers elsewhere. A new handler defined here and called from another source file
// needs a line in this list.
#define OXA_INSTANTIATE(S) \
  template void Machine<S>::variable_length_instruction(std::uint8_t); \
  template void Machine<S>::binary_fixnum(std::uint8_t); \
  template void Machine<S>::unary_fixnum(std::uint8_t); \
  template void Machine<S>::make_list(std::uint32_t); \
  template void Machine<S>::make_vector_of(std::uint32_t); \
  template void Machine<S>::make_xsubr_instruction(); \
  template void Machine<S>::read_literal(std::uint32_t); \
  template void Machine<S>::push_strings(); \
  template void Machine<S>::push_symbols(std::uint32_t, bool); \
  template void Machine<S>::make_module_instruction(bool); \
  template void Machine<S>::set_module_literal(std::uint32_t); \
  template void Machine<S>::fill_module_literals(std::uint32_t, std::uint32_t); \
  template void Machine<S>::set_global(LispObject); \
  template void Machine<S>::define_global(LispObject, bool); \
  template void Machine<S>::push_environment_location(std::uint32_t, std::uint32_t); \
  template void Machine<S>::make_closure_instruction(std::uint32_t);
OXA_INSTANTIATE(false)
OXA_INSTANTIATE(true)
#undef OXA_INSTANTIATE

}  // namespace bytecode
