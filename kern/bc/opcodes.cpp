// The instruction table and its Lisp view, `_bytecode-instructions`.
#include "opcodes.h"

#include "../dm/dms.h"
#include "../src/cons.h"
#include "../src/err.h"
#include "../src/inisym.h"
#include "../src/symbol.h"

namespace {

using O = Operand;
// Values for the table's s_machine column. L marks an instruction for the L machine alone, while S
// marks one that both machines run.
constexpr bool S = true;
constexpr bool L = false;

}  // namespace

// A row's position is its opcode, so unassigned numbers keep a placeholder row; dropping one would
// shift every later instruction. A fixed length is the opcode byte plus the operand widths:
// CALLSYMF is 1 + 1 + 2 + 1 = 5. Length 0 with a name means the size must be scanned from the
// code, and such a row has exactly one operand, in the first slot.
const Instruction instructions[MAX_OPCODE + 1] = {
    /*  0 */ {nullptr, 0, L, {}},
    /*  1 */ {"PUSHNIL", 1, S, {}},
    /*  2 */ {"PUSHT", 1, S, {}},
    /*  3 */ {"PUSHGVAL", 3, S, {O::Lit}},
    /*  4 */ {"PUSHEVAR", 3, S, {O::U8, O::U8}},
    /*  5 */ {"PUSHLOCAL", 2, S, {O::U8}},
    /*  6 */ {"SETGVAL", 3, S, {O::Lit}},
    /*  7 */ {"SETEVAR", 3, S, {O::U8, O::U8}},
    /*  8 */ {"SETLOCAL", 2, S, {O::U8}},
    /*  9 */ {"PUSHLIT", 3, S, {O::Lit}},
    /* 10 */ {"POP", 1, S, {}},
    /* 11 */ {"DUP", 1, S, {}},
    /* 12 */ {"CLOSURE", 3, S, {O::Lit}},
    /* 13 */ {"JUMPNIL", 3, S, {O::Rel16}},
    /* 14 */ {"JUMPTKEEP", 3, S, {O::Rel16}},
    /* 15 */ {"JUMP", 3, S, {O::Rel16}},
    /* 16 */ {"PUSHEVARLOC", 3, S, {O::U8, O::U8}},
    /* 17 */ {"CALL", 2, S, {O::U8}},
    /* 18 */ {"CALLSYM", 4, S, {O::U8, O::Lit}},
    /* 19 */ {"CALLSYMDROP", 4, L, {O::U8, O::Lit}},
    /* 20 */ {"ENTER", 5, S, {O::U8, O::U8, O::U8, O::U8}},
    /* 21 */ {"ENTERENV", 5, S, {O::U8, O::U8, O::U8, O::U8}},
    /* 22 */ {"RETURN", 1, S, {}},
    /* 23 */ {"ENTERDYN", 3, S, {O::Lit}},
    /* 24 */ {"LCALL", 4, L, {O::U8, O::Target16}},
    /* 25 */ {"LCALLDROP", 4, L, {O::U8, O::Target16}},
    /* 26 */ {"DEFCONST", 3, S, {O::Lit}},
    /* 27 */ {"DEFVAR", 3, S, {O::Lit}},
    /* 28 */ {"LEAVEDROP", 1, L, {}},
    /* 29 */ {nullptr, 0, L, {}},
    /* 30 */ {"BIND", 2, S, {O::U8}},
    /* 31 */ {"UNBIND", 2, S, {O::U8}},
    /* 32 */ {"NOP", 1, S, {}},
    /* 33 */ {"UNBINDRET", 3, S, {O::U16}},
    /* 34 */ {"FUNCALL", 2, S, {O::U8}},
    /* 35 */ {"NOT", 1, S, {}},
    /* 36 */ {"ATOM", 1, S, {}},
    /* 37 */ {"TYPEP", 2, S, {O::S8}},
    /* 38 */ {"EQ", 1, S, {}},
    /* 39 */ {"XYFCALL", 2, S, {O::U8}},
    /* 40 */ {"CAR", 1, L, {}},
    /* 41 */ {"CDR", 1, L, {}},
    /* 42 */ {"CONS", 1, S, {}},
    /* 43 */ {"LIST", 2, L, {O::U8}},
    /* 44 */ {nullptr, 0, L, {}},
    /* 45 */ {nullptr, 0, L, {}},
    /* 46 */ {"TCALL", 2, L, {O::U8}},
    /* 47 */ {"TCALLSYM", 4, L, {O::U8, O::Lit}},
    /* 48 */ {"TLCALL", 4, L, {O::U8, O::Target16}},
    /* 49 */ {"LOOP", 4, L, {O::U8, O::Target16}},
    /* 50 */ {"PUSHBYTE", 2, S, {O::S8}},
    /* 51 */ {"PUSHINT", 5, S, {O::S32}},
    /* 52 */ {"CALLF", 3, S, {O::U8, O::U8}},
    /* 53 */ {"CALLSYMF", 5, S, {O::U8, O::Lit, O::U8}},
    /* 54 */ {nullptr, 0, L, {}},
    /* 55 */ {"VECTOR", 3, L, {O::U16}},
    /* 56 */ {"BOX", 1, L, {}},
    /* 57 */ {"LISTW", 3, L, {O::U16}},
    /* 58 */ {"MAKEXSUBR", 1, L, {}},
    /* 59 */ {"READLIT", 0, L, {O::Text}},
    /* 60 */ {"JUMPT", 3, S, {O::Rel16}},
    /* 61 */ {"JUMPNILKEEP", 3, S, {O::Rel16}},
    /* 62 */ {"RETT", 1, L, {}},
    /* 63 */ {"RETNIL", 1, L, {}},
    /* 64 */ {"MODULE", 0, L, {O::Code32}},
    /* 65 */ {"SETMLIT", 3, L, {O::U16}},
    /* 66 */ {"SETLIT", 3, L, {O::Lit}},
    /* 67 */ {"FILLMLIT", 5, L, {O::U16, O::U16}},
    /* 68 */ {"MODULEW", 0, L, {O::Code16}},
    /* 69 */ {"NCALL", 6, L, {O::U8, O::Entry}},
    /* 70 */ {"ADD", 1, L, {}},
    /* 71 */ {"SUB", 1, L, {}},
    /* 72 */ {"MUL", 1, L, {}},
    /* 73 */ {"DIV", 1, L, {}},
    /* 74 */ {"MOD", 1, L, {}},
    /* 75 */ {"GT", 1, L, {}},
    /* 76 */ {"LT", 1, L, {}},
    /* 77 */ {"GE", 1, L, {}},
    /* 78 */ {"LE", 1, L, {}},
    /* 79 */ {"INC", 1, L, {}},
    /* 80 */ {"DEC", 1, L, {}},
    /* 81 */ {"LINKCALL", 6, L, {O::U8, O::Lit, O::U16}},
    /* 82 */ {"CCALL", 6, L, {O::U8, O::Entry}},
    /* 83 */ {"APPLY", 1, S, {}},
    /* 84 */ {"TAPPLY", 1, L, {}},
    /* 85 */ {"STRINGS", 0, L, {O::Strings}},
    /* 86 */ {"SYMBOLS", 0, L, {O::Names}},
    /* 87 */ {"JUMPL", 5, L, {O::Rel32}},
    /* 88 */ {nullptr, 0, L, {}},
    /* 89 */ {nullptr, 0, L, {}},
    /* 90 */ {"XNCALL", 6, L, {O::U8, O::Entry}},
    /* 91 */ {"ASYMBOLS", 0, L, {O::Names}},
    /* 92 */ {"PUSHLOCALW", 3, S, {O::U16}},
    /* 93 */ {"SETLOCALW", 3, S, {O::U16}},
    /* 94 */ {"CLEARLOCALW", 3, S, {O::U16}},
    /* 95 */ {"LCALLL", 6, L, {O::U8, O::Target32}},
    /* 96 */ {nullptr, 0, L, {}},
    /* 97 */ {nullptr, 0, L, {}},
    /* 98 */ {"STEPA", 1, S, {}},
    /* 99 */ {"STEPB", 1, S, {}},
    /*100 */ {"CLEARLOCAL", 2, S, {O::U8}},
};

int operand_width(Operand k) {
  switch (k) {
    case O::U8:
    case O::S8:
      return 1;
    case O::U16:
    case O::Lit:
    case O::Rel16:
    case O::Target16:
      return 2;
    case O::S32:
    case O::Rel32:
    case O::Target32:
    case O::Entry:
      return 4;
    // None and the variable kinds end up here; the size of a variable kind can only be found by
    // scanning the code.
    default:
      return 0;
  }
}

namespace {

// The end of a NUL-terminated run starting at p, or 0 past the code.
std::uint64_t text_end(const std::uint8_t* code, std::uint64_t length, std::uint64_t p) {
  // The result is one past the NUL and so at least 1, which leaves 0 free to mean that no
  // terminator was found.
  for (; p < length; ++p)
    if (code[p] == 0) return p + 1;
  return 0;
}

// Finds the offset just past a variable operand that starts at p, or 0 when it does not fit in the
// code. Offsets are 64-bit because an embedded u32 size added to a 32-bit offset could wrap and
// pass the bounds checks.
std::uint64_t variable_end(Operand k, const std::uint8_t* code, std::uint64_t length, std::uint64_t p) {
  switch (k) {
    case O::Text:
      return text_end(code, length, p);
    case O::Names:
      for (;;) {
        if (p >= length) return 0;
        // The empty name has to be noticed before p moves past it. For the bytes 'A' 0 0, the
        // first pass steps over "A" and its NUL, the second sees the empty name and returns p + 3
        // counted from the start.
        bool last = code[p] == 0;
        p = text_end(code, length, p);
        if (p == 0 || last) return p;
      }
    case O::Strings: {
      if (p + 2 > length) return 0;
      std::uint32_t n = code_u16(code + p);
      p += 2;
      // A string's length may carry p beyond the code; the next pass's check, or the one after the
      // loop, then rejects it before anything is read there. One string of 3 bytes takes 2 + 2 + 3
      // = 7 bytes in all.
      for (std::uint32_t i = 0; i < n; ++i) {
        if (p + 2 > length) return 0;
        p += 2 + std::uint64_t{code_u16(code + p)};
      }
      // Ending exactly at length is valid, since p is the offset after the last byte.
      return p <= length ? p : 0;
    }
    case O::Code32:
      if (p + 6 > length) return 0;
      // The size follows the two-byte literal count, hence the + 2, and the header is 6 bytes. A
      // size of 10 therefore ends the operand at p + 16.
      p += 6 + std::uint64_t{code_u32(code + p + 2)};
      return p <= length ? p : 0;
    case O::Code16:
      if (p + 4 > length) return 0;
      // Same layout with a u16 size, so the header is 4 bytes.
      p += 4 + std::uint64_t{code_u16(code + p + 2)};
      return p <= length ? p : 0;
    default:
      return 0;
  }
}

}  // namespace

std::uint32_t instruction_length(const std::uint8_t* code, std::uint32_t length, std::uint32_t pc) {
  if (pc >= length) return 0;
  // Masking makes an instruction with a breakpoint set measure the same as without one: 0x81 is
  // looked up as 1, PUSHNIL.
  const Instruction* in = instruction(code[pc] & ~BREAKPOINT_BIT);
  if (in == nullptr) return 0;
  // The sum is widened before the comparison so that a pc near the 32-bit limit cannot wrap. An
  // instruction that ends exactly at length fits.
  if (in->length != 0) return std::uint64_t{pc} + in->length <= length ? in->length : 0;
  // Scanning starts after the opcode byte and covers the first operand only, so a variable
  // instruction with a second operand would be measured too short.
  std::uint64_t end = variable_end(in->operands[0], code, length, std::uint64_t{pc} + 1);
  // A nonzero end is at most length, so the difference fits in 32 bits.
  return end == 0 ? 0 : static_cast<std::uint32_t>(end - pc);
}

// ---- the Lisp view -------------------------------------------------------------------

namespace {

// These spellings are what Lisp code sees as operand kinds in the table, so changing one changes
// the data the assembler receives.
DEFSSYM(kw_u8, ":U8");
DEFSSYM(kw_s8, ":S8");
DEFSSYM(kw_u16, ":U16");
DEFSSYM(kw_s32, ":S32");
DEFSSYM(kw_lit, ":LIT");
DEFSSYM(kw_rel16, ":REL16");
DEFSSYM(kw_rel32, ":REL32");
DEFSSYM(kw_target16, ":TARGET16");
DEFSSYM(kw_target32, ":TARGET32");
DEFSSYM(kw_entry, ":ENTRY");
DEFSSYM(kw_text, ":TEXT");
DEFSSYM(kw_strings, ":STRINGS");
DEFSSYM(kw_names, ":NAMES");
DEFSSYM(kw_code32, ":CODE32");
DEFSSYM(kw_code16, ":CODE16");

// A new operand kind needs a case here, otherwise it appears as NIL in the Lisp table.
LispObject operand_keyword(Operand k) {
  switch (k) {
    case O::U8: return kw_u8;
    case O::S8: return kw_s8;
    case O::U16: return kw_u16;
    case O::S32: return kw_s32;
    case O::Lit: return kw_lit;
    case O::Rel16: return kw_rel16;
    case O::Rel32: return kw_rel32;
    case O::Target16: return kw_target16;
    case O::Target32: return kw_target32;
    case O::Entry: return kw_entry;
    case O::Text: return kw_text;
    case O::Strings: return kw_strings;
    case O::Names: return kw_names;
    case O::Code32: return kw_code32;
    case O::Code16: return kw_code16;
    default: return NIL;
  }
}

// One entry: (opcode "NAME" length s-flag operand-kind ...), length 0 for
// the instructions whose length depends on their operands.
LispObject instruction_entry(int op) {
  // The row must have a name, because it is copied into a Lisp string below; the caller skips
  // unassigned numbers.
  const Instruction& in = instructions[op];
  LispObject tail = NIL;
  // Each cons below can trigger a collection, so the partly built list has to stay a root until
  // the entry is finished.
  GcProtect gp(tail);
  // The list grows at its front, so operands are visited last to first. CALLSYM has U8 and Lit in
  // slots 0 and 1, which gives (:U8 :LIT).
  for (int i = 3; i >= 0; --i)
    if (in.operands[i] != O::None) tail = cons(operand_keyword(in.operands[i]), tail);
  tail = cons(lisp_bool(in.s_machine), tail);
  tail = cons(make_fixnum(in.length), tail);
  // The string is allocated in its own statement, so tail is read for the next cons only after any
  // collection that allocation causes.
  LispObject name = make_string_copy(in.name);
  tail = cons(name, tail);
  return cons(make_fixnum(op), tail);
}

// (_bytecode-instructions): the table, in opcode order.
LispObject lisp_bytecode_instructions() {
  LispObject list = NIL;
  GcProtect gp(list);
  // Counting down while consing at the front leaves the list in ascending order. Opcode 0 is never
  // assigned, so the loop stops at 1.
  for (int op = MAX_OPCODE; op >= 1; --op)
    if (instructions[op].name != nullptr) {
      // The entry is completed before list is read for the cons, since building it allocates
      // several times.
      LispObject e = instruction_entry(op);
      list = cons(e, list);
    }
  return list;
}

}  // namespace

LISP_SUBR("_bytecode-instructions", lisp_bytecode_instructions);
