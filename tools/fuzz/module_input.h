// The input format of the module fuzz target, shared by the target that
// decodes it and the seed generator that writes it.
//
// An input is a short header, then palette indexes, then code:
//
//   byte 0    flags: bit 0 sis module, bit 1 fast linking on, bit 2 apply
//             a closure over an environment chain, bit 3 profiling on,
//             bits 4-6 the number of arguments (0 to 7)
//   byte 1    bits 0-3 the literal count (0 to 15), bits 4-5 the depth of
//             the closure's environment chain (0 to 3 frames)
//   byte 2-3  the entry offset, u16 little-endian, taken modulo the code
//             length
//   then one byte per argument and one per literal: an index into the
//   palette (modulo its size); then the rest of the input is the code.
//
// Missing header or index bytes read as 0.  The palette is a fixed set of
// objects the target makes once (PaletteIndex names them); its symbols get
// their values back before every run, so that what one run assigns does
// not leak into the next.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "kern/bc/opcodes.h"

namespace module_input {

enum Flag : std::uint8_t {
  SIS = 1,
  FAST_LINK = 2,
  CLOSURE = 4,
  PROFILE = 8,
};
constexpr int ARG_SHIFT = 4;
constexpr int MAX_ARGS = 7;
constexpr int MAX_LITERALS = 15;
constexpr int ENV_SHIFT = 4;
constexpr int MAX_ENV_DEPTH = 3;
constexpr int HEADER_BYTES = 4;

// The palette.  Symbols named "fz-..." hold the function value noted.
enum PaletteIndex : std::uint8_t {
  P_NIL,
  P_T,
  P_ZERO,
  P_ONE,
  P_MINUS_ONE,
  P_SHORTNUM_MAX,   // the largest shortnum: ADD 1 makes a longnum
  P_INT32_MAX,      // a longnum
  P_INT32_MIN,      // a longnum
  P_SYM_CAR,        // fz-car: car, a one-argument nsubr
  P_SYM_CONS,       // fz-cons: cons, a two-argument nsubr
  P_SYM_LIST,       // fz-list: list, an ssubr
  P_SYM_PLUS,       // fz-plus: +, an ssubr
  P_SYM_LAMBDA,     // fz-lambda: (lambda (x y) (cons y x))
  P_SYM_COMPILED,   // fz-compiled: a compiled two-argument adder
  P_SYM_CLOSURE,    // fz-closure: a closure of compiled code over a frame
  P_SYM_SIS,        // fz-sis: a compiled function of a sis module
  P_SYM_UNBOUND,    // fz-unbound: nil, so no function definition
  P_SYM_GC,         // fz-gc: gc, a collection in the middle of a run
  P_SYM_APPLY,      // fz-apply: apply
  P_SYM_THROW,      // fz-throw: throw (to a tag nobody catches)
  P_SYM_IDENTITY,   // fz-identity: identity
  P_SYM_VECTOR,     // fz-vector: vector
  P_STRING,         // "fuzz"
  P_LIST,           // (1 2 3)
  P_SYMBOL_LIST,    // (fz-car fz-list)
  P_VECTOR,         // #(1 fz-plus "x")
  P_LAMBDA,         // the lambda expression itself
  P_XSUBR,          // the compiled adder itself
  P_DOTTED,         // (1 . 2)
  P_DYN_PARAMETERS, // (fz-a fz-b / fz-c), for ENTERDYN
  P_REAL,           // 1.5
  P_SYM_VARIABLE,   // fz-a, a plain variable
  PALETTE_SIZE
};

// The instructions whose operands reach beyond the palette: native entries
// by number (NCALL, XNCALL, CCALL) and names interned or read from the code
// (SYMBOLS, ASYMBOLS, READLIT).  Through them random code could call any
// built-in (exit, file-delete, the raw-memory writers) or assign any
// kernel variable, which is no fault of the machines.  The target replaces
// their bytes, breakpoint bit kept, by NOP wherever they stand (a jump may
// land inside an operand), so these twelve byte values never reach the
// code as operands either.  NCALL and XNCALL still run when LINKCALL
// rewrites itself into them.
constexpr std::uint8_t kept_out_opcodes[] = {OP_NCALL, OP_XNCALL, OP_CCALL, OP_SYMBOLS, OP_ASYMBOLS, OP_READLIT};

inline std::uint8_t filtered_code_byte(std::uint8_t b) {
  for (std::uint8_t op : kept_out_opcodes)
    if ((b & ~BREAKPOINT_BIT) == op) return static_cast<std::uint8_t>((b & BREAKPOINT_BIT) | OP_NOP);
  return b;
}

// Writes an input: the header, the indexes, then code appended by emit.
struct Writer {
  std::uint8_t flags = 0;
  int env_depth = 0;
  std::uint16_t entry = 0;
  std::vector<std::uint8_t> args;      // palette indexes
  std::vector<std::uint8_t> literals;  // palette indexes
  std::vector<std::uint8_t> code;

  Writer& op(std::uint8_t opcode) {
    code.push_back(opcode);
    return *this;
  }
  Writer& u8(int v) {
    code.push_back(static_cast<std::uint8_t>(v));
    return *this;
  }
  Writer& u16(int v) {
    u8(v & 0xFF);
    return u8((v >> 8) & 0xFF);
  }
  Writer& u32(std::int64_t v) {
    u16(static_cast<int>(v & 0xFFFF));
    return u16(static_cast<int>((v >> 16) & 0xFFFF));
  }
  int here() const { return static_cast<int>(code.size()); }
  // A 16-bit relative jump (opcode at `at`, three bytes long) made to land here.
  void land_rel16(int at) {
    int rel = here() - (at + 3);
    code[at + 1] = static_cast<std::uint8_t>(rel & 0xFF);
    code[at + 2] = static_cast<std::uint8_t>((rel >> 8) & 0xFF);
  }
  // A 16-bit relative jump from here to target.
  Writer& jump(std::uint8_t opcode, int target) {
    op(opcode);
    return u16(target - (here() + 2));
  }

  std::string bytes() const {
    std::string s;
    s += static_cast<char>(flags | (static_cast<int>(args.size()) << ARG_SHIFT));
    s += static_cast<char>(static_cast<int>(literals.size()) | (env_depth << ENV_SHIFT));
    s += static_cast<char>(entry & 0xFF);
    s += static_cast<char>(entry >> 8);
    for (std::uint8_t a : args) s += static_cast<char>(a);
    for (std::uint8_t l : literals) s += static_cast<char>(l);
    s.append(code.begin(), code.end());
    return s;
  }
};

}  // namespace module_input
