// The byte-code instruction set: numbers, names, operand layouts and which
// machine runs each instruction.
//
// This table is the one description of the encoding.  The machines take
// instruction lengths from it, the disassembler reads operands through it,
// and the Lisp assembler gets it as data from `_bytecode-instructions`, so
// a change here reaches all three.
#pragma once
#include <cstdint>

// Operand kinds, in code order.  Multi-byte operands are little-endian and
// unaligned.
enum class Operand : std::uint8_t {
  None = 0,
  U8,       // unsigned byte (counts, local indexes, depths, flags)
  S8,       // signed byte
  U16,      // unsigned 16-bit count or index
  S32,      // signed 32-bit immediate
  Lit,      // u16 index into the module's literal vector
  Rel16,    // s16 jump offset from the first byte after the instruction
  Rel32,    // s32 jump offset, as Rel16
  Target16, // u16 absolute code offset in the current module
  Target32, // u32 absolute code offset
  Entry,    // u32 handle into the kernel's table of native entries
  Text,     // NUL-terminated text (READLIT)
  Strings,  // u16 count, then count times (u16 length, bytes)
  Names,    // NUL-terminated names ended by an empty name
  Code32,   // u16 literal count, u32 size, size code bytes (MODULE)
  Code16,   // u16 literal count, u16 size, size code bytes (MODULEW)
};

// Instruction numbers.
enum Opcode : std::uint8_t {
  OP_PUSHNIL = 1, OP_PUSHT = 2, OP_PUSHGVAL = 3, OP_PUSHEVAR = 4, OP_PUSHLOCAL = 5,
  OP_SETGVAL = 6, OP_SETEVAR = 7, OP_SETLOCAL = 8, OP_PUSHLIT = 9, OP_POP = 10,
  OP_DUP = 11, OP_CLOSURE = 12, OP_JUMPNIL = 13, OP_JUMPTKEEP = 14, OP_JUMP = 15,
  OP_PUSHEVARLOC = 16, OP_CALL = 17, OP_CALLSYM = 18, OP_CALLSYMDROP = 19, OP_ENTER = 20,
  OP_ENTERENV = 21, OP_RETURN = 22, OP_ENTERDYN = 23, OP_LCALL = 24, OP_LCALLDROP = 25,
  OP_DEFCONST = 26, OP_DEFVAR = 27, OP_LEAVEDROP = 28, OP_BIND = 30, OP_UNBIND = 31,
  OP_NOP = 32, OP_UNBINDRET = 33, OP_FUNCALL = 34, OP_NOT = 35, OP_ATOM = 36,
  OP_TYPEP = 37, OP_EQ = 38, OP_XYFCALL = 39, OP_CAR = 40, OP_CDR = 41,
  OP_CONS = 42, OP_LIST = 43, OP_TCALL = 46, OP_TCALLSYM = 47, OP_TLCALL = 48,
  OP_LOOP = 49, OP_PUSHBYTE = 50, OP_PUSHINT = 51, OP_CALLF = 52, OP_CALLSYMF = 53,
  OP_VECTOR = 55, OP_BOX = 56, OP_LISTW = 57, OP_MAKEXSUBR = 58, OP_READLIT = 59,
  OP_JUMPT = 60, OP_JUMPNILKEEP = 61, OP_RETT = 62, OP_RETNIL = 63, OP_MODULE = 64,
  OP_SETMLIT = 65, OP_SETLIT = 66, OP_FILLMLIT = 67, OP_MODULEW = 68, OP_NCALL = 69,
  OP_ADD = 70, OP_SUB = 71, OP_MUL = 72, OP_DIV = 73, OP_MOD = 74,
  OP_GT = 75, OP_LT = 76, OP_GE = 77, OP_LE = 78, OP_INC = 79,
  OP_DEC = 80, OP_LINKCALL = 81, OP_CCALL = 82, OP_APPLY = 83, OP_TAPPLY = 84,
  OP_STRINGS = 85, OP_SYMBOLS = 86, OP_JUMPL = 87, OP_XNCALL = 90, OP_ASYMBOLS = 91,
  OP_PUSHLOCALW = 92, OP_SETLOCALW = 93, OP_CLEARLOCALW = 94, OP_LCALLL = 95, OP_STEPA = 98,
  OP_STEPB = 99, OP_CLEARLOCAL = 100,
};

// The highest instruction number; bytes above it (and below 128) are invalid.
constexpr int MAX_OPCODE = 100;
// A code byte with this bit set: a breakpoint in the S machine, the same
// instruction in the L machine.
constexpr std::uint8_t BREAKPOINT_BIT = 0x80;

struct Instruction {
  const char* name;       // null for an unassigned number
  std::uint8_t length;    // total bytes with the opcode; 0 when variable
  bool s_machine;         // the S machine runs it too
  Operand operands[4];
};

// Indexed by opcode 0 .. MAX_OPCODE; unassigned numbers have a null name.
extern const Instruction instructions[MAX_OPCODE + 1];

inline const Instruction* instruction(int opcode) {
  if (opcode < 1 || opcode > MAX_OPCODE || instructions[opcode].name == nullptr) return nullptr;
  return &instructions[opcode];
}

// The bytes an operand of fixed width takes; 0 for the variable kinds.
int operand_width(Operand k);

// ---- reading code ----------------------------------------------------------------

inline std::uint16_t code_u16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t code_u32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline std::int16_t code_s16(const std::uint8_t* p) { return static_cast<std::int16_t>(code_u16(p)); }
inline std::int32_t code_s32(const std::uint8_t* p) { return static_cast<std::int32_t>(code_u32(p)); }

// The length of the instruction at offset pc of code (length bytes), its
// variable-length operands scanned; 0 when it does not fit inside the code
// or the byte is no instruction.  The breakpoint bit is ignored.
std::uint32_t instruction_length(const std::uint8_t* code, std::uint32_t length, std::uint32_t pc);
