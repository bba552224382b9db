// The disassembler: `disassemble` lists compiled code one instruction a
// line, read through the instruction table.
//
//   (disassemble object [stream])
//
// object is a module (all its code), an xsubr (its function), a closure
// (its procedure) or a symbol whose value is one of these; stream is an
// output stream designator as for prin1 (nil: *standard-output*).  A line
// holds the offset, "*" when the opcode byte carries the breakpoint bit,
// the instruction's name and its operands: jump targets as absolute
// offsets ("-> 12"), literals as their index and the literal printed
// within bounds ("[0] (a b)"), native entries as their handle and the
// built-in function's name ("#233 car").
//
// Byte code is untrusted input: nothing is read outside the module.  A
// byte that is no instruction is listed as data and the listing goes on
// with the next byte; an instruction cut off by the end of the code is
// listed as data and ends the listing.
//
// An xsubr's function runs from its entry to the end of the code or to the
// next function: an entry instruction (ENTER, ENTERENV, ENTERDYN) right
// after an instruction that never falls through to the next one (a return,
// an unconditional jump, a tail call, LOOP).
#include <cstdint>
#include <cstdio>
#include <string>

#include "../fns/module.h"
#include "../fns/xsubr.h"
#include "../io/print.h"
#include "../io/stream.h"
#include "../src/err.h"
#include "../src/eval.h"
#include "../src/inisym.h"
#include "../src/symbol.h"
#include "opcodes.h"

namespace {

// Bounds of one printed literal or text: a line stays readable whatever
// the literal (long, deeply nested or circular).
constexpr std::size_t LITERAL_CHARS = 60;
constexpr int LITERAL_DEPTH = 4;
// Data bytes shown for an instruction cut off by the end of the code.
constexpr std::uint32_t DATA_BYTES = 16;

// The code being listed: the module and the end of the range listed.
struct Listing {
  LispObject module;
  std::uint32_t end;
  Printer& out;

  const std::uint8_t* code() const { return module_code(module); }
  std::uint32_t code_length() const { return static_cast<std::uint32_t>(module_code_length(module)); }
};

void write_number(Printer& out, std::int64_t v) {
  char text[24];
  std::snprintf(text, sizeof text, "%lld", static_cast<long long>(v));
  out.write(text);
}

// A printed form cut to its bound, "..." marking the cut.
void write_bounded(Printer& out, std::string text) {
  if (text.size() > LITERAL_CHARS) {
    text.resize(LITERAL_CHARS);
    text += "...";
  }
  out.write(text.data(), text.size());
}

void write_literal(const Listing& l, std::uint32_t index) {
  l.out.write("[");
  write_number(l.out, index);
  l.out.write("] ");
  if (index >= module_of(l.module)->lit_count) {
    l.out.write("<no such literal>");
    return;
  }
  LispObject lit = module_literals(l.module)[index];
  write_bounded(l.out, print_to_string(lit, true, PrintBounds{LITERAL_CHARS + 1, LITERAL_DEPTH}));
}

void write_target(const Listing& l, std::int64_t target) {
  l.out.write("-> ");
  write_number(l.out, target);
  if (target < 0 || target >= l.code_length()) l.out.write(" (outside the code)");
}

void write_entry(const Listing& l, std::uint32_t handle) {
  l.out.write("#");
  write_number(l.out, handle);
  LispObject name = native_entry_symbol(handle);
  if (name != NIL) {
    l.out.write(" ");
    l.out.write_string(symbol_name(name));
  }
}

// Bytes from..from+n-1 of the code as a string literal, within bounds.
void write_text(const Listing& l, std::uint32_t from, std::uint32_t n) {
  std::string text = "\"";
  const std::uint8_t* code = l.code();
  for (std::uint32_t i = 0; i < n && text.size() <= LITERAL_CHARS; ++i) {
    char c = static_cast<char>(code[from + i]);
    if (c == '"' || c == '\\') text += '\\';
    text += c;
  }
  text += '"';
  write_bounded(l.out, text);
}

// ---- operands ----------------------------------------------------------------------

// READLIT: the text up to its NUL.
void write_text_operand(const Listing& l, std::uint32_t p, std::uint32_t end) {
  write_text(l, p, end - 1 - p);
}

// STRINGS: the count, then each string.
void write_strings_operand(const Listing& l, std::uint32_t p) {
  const std::uint8_t* code = l.code();
  std::uint32_t n = code_u16(code + p);
  write_number(l.out, n);
  p += 2;
  for (std::uint32_t i = 0; i < n; ++i) {
    std::uint32_t len = code_u16(l.code() + p);
    l.out.write(" ");
    write_text(l, p + 2, len);
    p += 2 + len;
  }
}

// SYMBOLS, ASYMBOLS: each name, up to the empty one.
void write_names_operand(const Listing& l, std::uint32_t p) {
  bool first = true;
  for (;;) {
    std::uint32_t len = 0;
    while (l.code()[p + len] != 0) ++len;
    if (len == 0) return;
    if (!first) l.out.write(" ");
    first = false;
    write_text(l, p, len);
    p += len + 1;
  }
}

// MODULE, MODULEW: the inner module's literal count and code size.
void write_code_operand(const Listing& l, Operand kind, std::uint32_t p) {
  const std::uint8_t* code = l.code();
  write_number(l.out, code_u16(code + p));
  l.out.write(" literals, ");
  write_number(l.out, kind == Operand::Code32 ? code_u32(code + p + 2) : code_u16(code + p + 2));
  l.out.write(" code bytes");
}

// One operand of fixed width at p; end is the offset after the instruction.
void write_fixed_operand(const Listing& l, Operand kind, std::uint32_t p, std::uint32_t end) {
  const std::uint8_t* code = l.code() + p;
  switch (kind) {
    case Operand::U8: write_number(l.out, code[0]); break;
    case Operand::S8: write_number(l.out, static_cast<std::int8_t>(code[0])); break;
    case Operand::U16: write_number(l.out, code_u16(code)); break;
    case Operand::S32: write_number(l.out, code_s32(code)); break;
    case Operand::Lit: write_literal(l, code_u16(code)); break;
    case Operand::Rel16: write_target(l, std::int64_t{end} + code_s16(code)); break;
    case Operand::Rel32: write_target(l, std::int64_t{end} + code_s32(code)); break;
    case Operand::Target16: write_target(l, code_u16(code)); break;
    case Operand::Target32: write_target(l, code_u32(code)); break;
    case Operand::Entry: write_entry(l, code_u32(code)); break;
    default: break;
  }
}

void write_operands(const Listing& l, const Instruction& in, std::uint32_t pc, std::uint32_t end) {
  std::uint32_t p = pc + 1;
  for (Operand kind : in.operands) {
    if (kind == Operand::None) return;
    l.out.write(" ");
    switch (kind) {
      case Operand::Text: return write_text_operand(l, p, end);
      case Operand::Strings: return write_strings_operand(l, p);
      case Operand::Names: return write_names_operand(l, p);
      case Operand::Code32:
      case Operand::Code16: return write_code_operand(l, kind, p);
      default:
        write_fixed_operand(l, kind, p, end);
        p += static_cast<std::uint32_t>(operand_width(kind));
    }
  }
}

// ---- lines -------------------------------------------------------------------------

void write_line_start(const Listing& l, std::uint32_t pc, bool breakpoint) {
  char text[16];
  std::snprintf(text, sizeof text, "%5u %c ", pc, breakpoint ? '*' : ' ');
  l.out.write(text);
}

// Bytes pc .. pc+n-1 as data, at most DATA_BYTES of them.
void write_data(const Listing& l, std::uint32_t pc, std::uint32_t n) {
  write_line_start(l, pc, false);
  l.out.write("data");
  for (std::uint32_t i = 0; i < n && i < DATA_BYTES; ++i) {
    l.out.write(" ");
    write_number(l.out, l.code()[pc + i]);
  }
  if (n > DATA_BYTES) l.out.write(" ...");
}

// Lists the instruction at pc; answers the offset of the next one, or the
// end of the listing after an instruction cut off by the end of the code.
std::uint32_t list_instruction(const Listing& l, std::uint32_t pc) {
  const std::uint8_t byte = l.code()[pc];
  const Instruction* in = instruction(byte & ~BREAKPOINT_BIT);
  if (in == nullptr) {
    write_data(l, pc, 1);
    l.out.write("\n");
    return pc + 1;
  }
  const std::uint32_t length = instruction_length(l.code(), l.code_length(), pc);
  if (length == 0) {
    write_data(l, pc, l.code_length() - pc);
    l.out.write("  ; ");
    l.out.write(in->name);
    l.out.write(" cut off by the end of the code\n");
    return l.end;
  }
  write_line_start(l, pc, (byte & BREAKPOINT_BIT) != 0);
  l.out.write(in->name);
  write_operands(l, *in, pc, pc + length);
  l.out.write("\n");
  return pc + length;
}

void list_range(const Listing& l, std::uint32_t start) {
  for (std::uint32_t pc = start; pc < l.end && pc < l.code_length();) pc = list_instruction(l, pc);
}

// ---- where a function ends ---------------------------------------------------------

bool entry_instruction_p(int op) { return op == OP_ENTER || op == OP_ENTERENV || op == OP_ENTERDYN; }

// Control never goes on to the instruction after these.
bool final_instruction_p(int op) {
  switch (op) {
    case OP_RETURN:
    case OP_UNBINDRET:
    case OP_JUMP:
    case OP_JUMPL:
    case OP_TCALL:
    case OP_TCALLSYM:
    case OP_TLCALL:
    case OP_TAPPLY:
    case OP_LOOP:
      return true;
    default:
      return false;
  }
}

// The end of the function that starts at entry.
std::uint32_t function_end(LispObject module, std::uint32_t entry) {
  const std::uint8_t* code = module_code(module);
  const std::uint32_t length = static_cast<std::uint32_t>(module_code_length(module));
  bool after_final = false;
  for (std::uint32_t pc = entry; pc < length;) {
    const int op = code[pc] & ~BREAKPOINT_BIT;
    if (pc > entry && after_final && entry_instruction_p(op)) return pc;
    const std::uint32_t n = instruction_length(code, length, pc);
    if (n == 0) {
      // Data: a bad byte is stepped over (data after a final instruction is
      // still between two functions); a cut-off instruction ends the code.
      if (instruction(op) != nullptr) return length;
      ++pc;
      continue;
    }
    after_final = final_instruction_p(op);
    pc += n;
  }
  return length;
}

// ---- the Lisp function -------------------------------------------------------------

void write_header(Printer& out, LispObject module) {
  write_number(out, module_of(module)->lit_count);
  out.write(" literals, ");
  write_number(out, module_code_length(module));
  out.write(" code bytes");
  if (sis_module_p(module)) out.write(", sis");
  out.write("\n");
}

void list_module(Printer& out, LispObject module) {
  out.write("; module: ");
  write_header(out, module);
  Listing l{module, static_cast<std::uint32_t>(module_code_length(module)), out};
  list_range(l, 0);
}

void list_xsubr(Printer& out, LispObject x) {
  LispObject module = xsubr_of(x)->module;
  const std::uint32_t entry = static_cast<std::uint32_t>(xsubr_of(x)->entry);
  out.write("; function ");
  out.print(xsubr_of(x)->name);
  out.write(" at ");
  write_number(out, entry);
  out.write(" in a module of ");
  write_header(out, module);
  Listing l{module, function_end(module, entry), out};
  list_range(l, entry);
}

// A symbol stands for its value, a closure for its procedure.
LispObject compiled_code(LispObject o) {
  LispObject x = symbolp(o) && o != NIL ? symbol_value(o) : o;
  if (closurep(x)) x = closure_procedure(x);
  if (!xsubrp(x) && !modulep(x)) bad_type("(or xsubrp closurep modulep):", o);
  return x;
}

LispObject lisp_disassemble(int argc, LispObject* argv) {
  check_argc(argc, 1, 2);
  LispObject code = compiled_code(argv[0]);
  // Printing literals may collect: the code stays reachable from here.
  GcProtect gp(code);
  Printer out(argc > 1 ? argv[1] : NIL);
  if (modulep(code))
    list_module(out, code);
  else
    list_xsubr(out, code);
  stream_flush(out.stream());
  return NIL;
}

}  // namespace

LISP_SUBR("disassemble", lisp_disassemble);
