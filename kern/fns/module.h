// Code modules: one block of byte code and the literal vector the code
// refers to by index.  The body lives in the "bytecode area" in whole
// 256-byte pages: first the literals (one object word each), then the code.
#pragma once
#include <cstdint>

#include "../dm/dm.h"

// The node (20 bytes).  body is a cage offset, 0 only while the node is
// being built or after its release.  Code offsets count from the first
// code byte, behind the literals.
struct Module {
  NodeHeader header;
  std::uint32_t body;
  std::int32_t body_length;  // 4 * lit_count + code length
  std::uint16_t lit_count;
  std::uint16_t sis;  // non-zero: one function at code offset 0, run by the S machine
};
static_assert(sizeof(Module) == 20, "module node layout");

inline Module* module_of(LispObject m) { return cage::at<Module>(m); }
inline LispObject* module_literals(LispObject m) { return cage::at<LispObject>(module_of(m)->body); }
inline std::int32_t module_code_length(LispObject m) {
  return module_of(m)->body_length - 4 * static_cast<std::int32_t>(module_of(m)->lit_count);
}
inline std::uint8_t* module_code(LispObject m) {
  return cage::ptr(module_of(m)->body + 4u * module_of(m)->lit_count);
}

extern TypeDescriptor module_type;
extern FixedPool module_pool;

inline bool modulep(LispObject o) { return typep(o, module_type.type_id); }
inline bool sis_module_p(LispObject o) { return modulep(o) && module_of(o)->sis != 0; }

// Fills a freshly allocated pool node m with a zero-filled body for
// code_length code bytes and lit_count literals (nil).  Signals "module
// lit vector too large:" for a count outside 0 .. 65535, "bad argument
// value: non-negative:" for a negative code length and, after one
// collection, "no memory for module body:" with the byte size.  m is kept
// alive across that collection; on any error it stays an empty module.
void init_module(LispObject m, std::int64_t code_length, std::int64_t lit_count, bool sis);
// A new module: a pool node filled by init_module.
LispObject make_module(std::int64_t code_length, std::int64_t lit_count, bool sis);

// Argument check "bad argument type: modulep o".
LispObject module_arg(LispObject o);
