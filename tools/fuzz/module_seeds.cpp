// Writes the seed inputs of module_fuzz into a directory, and a libFuzzer
// dictionary of whole instructions (each opcode with zero operands, from
// the instruction table):
//
//   module_seeds DIR [DICTIONARY]
//
// The seeds are small programs in the input format of module_input.h: most
// are sound (calls, loops, closures, dynamic bindings, module building, the
// S machine), some are broken on purpose (bad opcodes, wrong argument
// counts, absurd sizes, code that loops or grows a stack without end).
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "kern/bc/opcodes.h"
#include "tools/fuzz/module_input.h"

namespace {

using namespace module_input;

struct Seed {
  const char* name;
  std::function<void(Writer&)> make;
};

// ENTER with a local count, required and positional counts, rest flag.
void enter(Writer& w, int locals, int required, int positional, bool rest = false, std::uint8_t op = OP_ENTER) {
  w.op(op).u8(locals & 0xFF).u8(required).u8(positional).u8(((locals >> 8) << 1) | (rest ? 1 : 0));
}

// fib(n) at offset 0, called by local calls; a caller with no parameters
// at the entry offset computes fib(n).
void fib(Writer& w, int n) {
  enter(w, 1, 1, 1);
  w.op(OP_PUSHLOCAL).u8(0).op(OP_PUSHBYTE).u8(2).op(OP_LT);
  int small = w.here();
  w.op(OP_JUMPNIL).u16(0);
  w.op(OP_PUSHLOCAL).u8(0).op(OP_RETURN);
  w.land_rel16(small);
  w.op(OP_PUSHLOCAL).u8(0).op(OP_DEC).op(OP_LCALL).u8(1).u16(0);
  w.op(OP_PUSHLOCAL).u8(0).op(OP_PUSHBYTE).u8(2).op(OP_SUB).op(OP_LCALL).u8(1).u16(0);
  w.op(OP_ADD).op(OP_RETURN);
  w.entry = static_cast<std::uint16_t>(w.here());
  enter(w, 0, 0, 0);
  w.op(OP_PUSHBYTE).u8(n).op(OP_TLCALL).u8(1).u16(0);
}

// Counts local 1 from 0 up to the argument with LOOP; answers the count.
void count_loop(Writer& w) {
  enter(w, 2, 1, 1);
  w.op(OP_PUSHBYTE).u8(0).op(OP_SETLOCAL).u8(1);
  int top = w.here();
  w.op(OP_PUSHLOCAL).u8(1).op(OP_PUSHLOCAL).u8(0).op(OP_LT);
  int done = w.here();
  w.op(OP_JUMPNIL).u16(0);
  w.op(OP_PUSHLOCAL).u8(0).op(OP_PUSHLOCAL).u8(1).op(OP_INC).op(OP_LOOP).u8(2).u16(top);
  w.land_rel16(done);
  w.op(OP_PUSHLOCAL).u8(1).op(OP_RETURN);
}

const std::vector<Seed> seeds = {
    // ---- sound programs ----
    {"identity",
     [](Writer& w) {
       w.args = {P_LIST};
       enter(w, 1, 1, 1);
       w.op(OP_PUSHLOCAL).u8(0).op(OP_RETURN);
     }},
    {"optional-and-rest",
     [](Writer& w) {
       w.args = {P_ONE, P_ZERO, P_T, P_STRING};
       enter(w, 4, 2, 3, true);
       w.op(OP_PUSHLOCAL).u8(3).op(OP_PUSHLOCAL).u8(2).op(OP_CONS).op(OP_RETURN);
     }},
    {"fib-local-calls", [](Writer& w) { fib(w, 12); }},
    {"count-loop",
     [](Writer& w) {
       w.args = {P_ONE};
       count_loop(w);
     }},
    {"count-until-break",
     [](Writer& w) {
       w.args = {P_SHORTNUM_MAX};
       count_loop(w);
     }},
    {"arithmetic",
     [](Writer& w) {
       enter(w, 0, 0, 0);
       w.op(OP_PUSHINT).u32(0x40000000).op(OP_PUSHBYTE).u8(0xFF).op(OP_MUL);
       w.op(OP_PUSHBYTE).u8(7).op(OP_DIV).op(OP_PUSHBYTE).u8(3).op(OP_MOD);
       w.op(OP_PUSHBYTE).u8(5).op(OP_GE).op(OP_NOT).op(OP_RETURN);
     }},
    {"overflow-to-longnum",
     [](Writer& w) {
       w.literals = {P_SHORTNUM_MAX, P_INT32_MAX};
       enter(w, 0, 0, 0);
       w.op(OP_PUSHLIT).u16(0).op(OP_INC).op(OP_PUSHLIT).u16(1).op(OP_ADD).op(OP_RETURN);
     }},
    {"calls-through-symbols",
     [](Writer& w) {
       w.literals = {P_SYM_CONS, P_SYM_LIST, P_SYM_LAMBDA, P_SYM_COMPILED};
       enter(w, 0, 0, 0);
       w.op(OP_PUSHBYTE).u8(1).op(OP_PUSHBYTE).u8(2).op(OP_CALLSYM).u8(2).u16(0);
       w.op(OP_PUSHBYTE).u8(3).op(OP_PUSHBYTE).u8(4).op(OP_CALLSYM).u8(2).u16(2);
       w.op(OP_PUSHBYTE).u8(5).op(OP_PUSHBYTE).u8(6).op(OP_CALLSYM).u8(2).u16(3);
       w.op(OP_CALLSYM).u8(3).u16(1).op(OP_RETURN);
     }},
    {"fast-links",
     [](Writer& w) {
       w.flags = FAST_LINK;
       w.literals = {P_SYM_PLUS, P_SYM_CAR, P_SYM_LAMBDA, P_LIST};
       enter(w, 1, 0, 0);
       w.op(OP_PUSHBYTE).u8(3).op(OP_SETLOCAL).u8(0);
       int top = w.here();
       w.op(OP_NOP).op(OP_NOP);  // the jump back is -39: -37 and -38 are kept-out bytes
       w.op(OP_PUSHLIT).u16(3).op(OP_LINKCALL).u8(1).u16(1).u16(1);  // car: XNCALL
       w.op(OP_PUSHBYTE).u8(2).op(OP_LINKCALL).u8(2).u16(0).u16(1);  // +: NCALL
       w.op(OP_PUSHNIL).op(OP_LINKCALL).u8(2).u16(2).u16(1);        // lambda: CALLSYMF
       w.op(OP_POP).op(OP_PUSHLOCAL).u8(0).op(OP_DEC).op(OP_DUP).op(OP_SETLOCAL).u8(0);
       w.op(OP_PUSHBYTE).u8(0).op(OP_GT).jump(OP_JUMPT, top);
       w.op(OP_PUSHLOCAL).u8(0).op(OP_RETURN);
     }},
    {"tail-calls",
     [](Writer& w) {
       w.literals = {P_SYM_PLUS, P_SYM_COMPILED};
       enter(w, 0, 0, 0);
       w.op(OP_PUSHBYTE).u8(1).op(OP_PUSHBYTE).u8(2).op(OP_TCALLSYM).u8(2).u16(1);
     }},
    {"apply",
     [](Writer& w) {
       w.literals = {P_SYM_PLUS, P_LIST, P_SYM_APPLY, P_SYM_LIST};
       enter(w, 0, 0, 0);
       w.op(OP_PUSHLIT).u16(0).op(OP_PUSHLIT).u16(1).op(OP_APPLY);
       w.op(OP_PUSHLIT).u16(3).op(OP_PUSHLIT).u16(1).op(OP_CALLSYM).u8(2).u16(2);
       w.op(OP_LIST).u8(2).op(OP_RETURN);
     }},
    {"tail-apply",
     [](Writer& w) {
       w.literals = {P_SYM_LIST, P_LIST};
       enter(w, 0, 0, 0);
       w.op(OP_PUSHLIT).u16(0).op(OP_PUSHLIT).u16(1).op(OP_TAPPLY);
     }},
    {"funcall-and-xyfcall",
     [](Writer& w) {
       w.literals = {P_LAMBDA, P_XSUBR, P_SYM_CONS, P_SYM_LIST};
       enter(w, 0, 0, 0);
       w.op(OP_PUSHBYTE).u8(1).op(OP_PUSHBYTE).u8(2).op(OP_PUSHLIT).u16(1).op(OP_FUNCALL).u8(2);
       w.op(OP_PUSHBYTE).u8(3).op(OP_PUSHLIT).u16(2).op(OP_XYFCALL).u8(2);
       w.op(OP_PUSHLIT).u16(3).op(OP_CALLF).u8(1).u8(1).op(OP_RETURN);
     }},
    {"closure-over-frames",
     [](Writer& w) {
       w.flags = CLOSURE;
       w.env_depth = 3;
       enter(w, 1, 0, 1);
       w.op(OP_PUSHEVAR).u8(1).u8(2).op(OP_PUSHEVAR).u8(3).u8(0).op(OP_CONS);
       w.op(OP_DUP).op(OP_SETEVAR).u8(1).u8(0).op(OP_PUSHEVARLOC).u8(1).u8(1).op(OP_CONS).op(OP_RETURN);
     }},
    {"captured-locals",
     [](Writer& w) {
       w.literals = {P_XSUBR};
       w.args = {P_ONE, P_T};
       enter(w, 2, 2, 2, false, OP_ENTERENV);
       w.op(OP_CLOSURE).u16(0).op(OP_PUSHEVAR).u8(0).u8(1).op(OP_PUSHLOCAL).u8(0).op(OP_CONS);
       w.op(OP_CONS).op(OP_RETURN);
     }},
    {"dynamic-parameters",
     [](Writer& w) {
       w.literals = {P_DYN_PARAMETERS, P_SYM_VARIABLE};
       w.args = {P_ONE, P_STRING};
       w.op(OP_ENTERDYN).u16(0).op(OP_PUSHGVAL).u16(1).op(OP_UNBINDRET).u16(3);
     }},
    {"bind-and-assign",
     [](Writer& w) {
       w.literals = {P_SYM_VARIABLE, P_SYM_UNBOUND};
       enter(w, 0, 0, 0);
       w.op(OP_PUSHLIT).u16(0).op(OP_PUSHBYTE).u8(5).op(OP_BIND).u8(1);
       w.op(OP_PUSHGVAL).u16(0).op(OP_INC).op(OP_SETGVAL).u16(0).op(OP_PUSHGVAL).u16(0);
       w.op(OP_UNBIND).u8(1).op(OP_PUSHBYTE).u8(9).op(OP_DEFCONST).u16(1);
       w.op(OP_PUSHBYTE).u8(8).op(OP_SETGVAL).u16(1).op(OP_RETURN);
     }},
    {"build-a-module",
     [](Writer& w) {
       w.literals = {P_SYM_PLUS};
       enter(w, 0, 0, 0);
       // (lambda () (+ 1 2)) as a new module with its literal filled in.
       Writer inner;
       enter(inner, 0, 0, 0);
       inner.op(OP_PUSHBYTE).u8(1).op(OP_PUSHBYTE).u8(2).op(OP_CALLSYM).u8(2).u16(0).op(OP_RETURN);
       w.op(OP_MODULEW).u16(1).u16(static_cast<int>(inner.code.size()));
       w.code.insert(w.code.end(), inner.code.begin(), inner.code.end());
       w.op(OP_PUSHLIT).u16(0).op(OP_SETMLIT).u16(0);
       w.op(OP_PUSHBYTE).u8(0).op(OP_PUSHNIL).op(OP_MAKEXSUBR).op(OP_CALL).u8(0).op(OP_RETURN);
     }},
    {"fill-literals",
     [](Writer& w) {
       w.literals = {P_NIL, P_NIL};
       enter(w, 0, 0, 0);
       w.op(OP_PUSHT).op(OP_PUSHBYTE).u8(4).op(OP_PUSHNIL).op(OP_FILLMLIT).u16(0).u16(2).op(OP_POP);
       w.op(OP_PUSHBYTE).u8(6).op(OP_SETLIT).u16(1).op(OP_PUSHLIT).u16(0).op(OP_PUSHLIT).u16(1);
       w.op(OP_CONS).op(OP_RETURN);
     }},
    {"data",
     [](Writer& w) {
       w.literals = {P_VECTOR, P_STRING};
       enter(w, 0, 0, 0);
       w.op(OP_PUSHBYTE).u8(1).op(OP_PUSHBYTE).u8(2).op(OP_PUSHBYTE).u8(3).op(OP_LIST).u8(3);
       w.op(OP_DUP).op(OP_CAR).op(OP_POP).op(OP_CDR).op(OP_ATOM).op(OP_PUSHLIT).u16(0).op(OP_BOX);
       w.op(OP_PUSHLIT).u16(1).op(OP_TYPEP).u8(4).op(OP_PUSHNIL).op(OP_EQ);
       w.op(OP_STRINGS).u16(2).u16(3);
       for (char c : std::string("abc")) w.u8(c);
       w.u16(0);
       w.op(OP_VECTOR).u16(5).op(OP_LISTW).u16(1).op(OP_RETURN);
     }},
    {"jumps-and-returns",
     [](Writer& w) {
       w.args = {P_NIL};
       enter(w, 300, 1, 1);
       w.op(OP_PUSHLOCAL).u8(0);
       int a = w.here();
       w.op(OP_JUMPTKEEP).u16(0).op(OP_PUSHT).op(OP_SETLOCALW).u16(299);
       w.land_rel16(a);
       w.op(OP_PUSHLOCALW).u16(299).op(OP_JUMPNILKEEP).u16(0).op(OP_PUSHT).op(OP_RETNIL);
       w.op(OP_CLEARLOCALW).u16(299).op(OP_CLEARLOCAL).u8(0).op(OP_JUMPL).u32(0);
       w.op(OP_STEPA).op(OP_STEPB).op(OP_NOP).op(OP_PUSHT).op(OP_RETT);
     }},
    {"drops",
     [](Writer& w) {
       w.literals = {P_SYM_LIST};
       enter(w, 0, 0, 0);
       w.op(OP_PUSHBYTE).u8(1).op(OP_CALLSYMDROP).u8(1).u16(0);
       int near = w.here();
       w.op(OP_PUSHBYTE).u8(2).op(OP_LCALLDROP).u8(1).u16(0);
       int far = w.here();
       w.op(OP_PUSHBYTE).u8(3).op(OP_LCALLL).u8(1).u32(0);
       w.op(OP_PUSHT).op(OP_LEAVEDROP).op(OP_PUSHT).op(OP_RETURN);
       // The callee of both local calls: (x) -> x.
       int callee = w.here();
       enter(w, 1, 1, 1);
       w.op(OP_PUSHLOCAL).u8(0).op(OP_RETURN);
       w.code[near + 4] = static_cast<std::uint8_t>(callee);
       w.code[near + 5] = static_cast<std::uint8_t>(callee >> 8);
       w.code[far + 4] = static_cast<std::uint8_t>(callee);
       w.code[far + 5] = static_cast<std::uint8_t>(callee >> 8);
     }},
    {"sis-calls",
     [](Writer& w) {
       w.flags = SIS;
       w.literals = {P_SYM_SIS, P_LIST, P_SYM_COMPILED};
       w.args = {P_ONE};
       enter(w, 1, 1, 1);
       w.op(OP_STEPA).op(OP_PUSHLIT).u16(1).op(OP_CALLSYM).u8(1).u16(0);
       w.op(OP_PUSHLOCAL | BREAKPOINT_BIT).u8(0).op(OP_CALLSYM).u8(2).u16(2).op(OP_RETURN);
     }},
    {"sis-closure",
     [](Writer& w) {
       w.flags = SIS | CLOSURE;
       w.env_depth = 1;
       w.args = {P_SYM_VARIABLE};
       enter(w, 1, 1, 1);
       w.op(OP_PUSHEVAR).u8(1).u8(2).op(OP_PUSHLOCAL).u8(0).op(OP_CONS).op(OP_RETURN);
     }},
    {"profiled-calls",
     [](Writer& w) {
       w.flags = PROFILE;
       w.literals = {P_SYM_COMPILED, P_SYM_LIST};
       enter(w, 0, 0, 0);
       w.op(OP_PUSHBYTE).u8(1).op(OP_PUSHBYTE).u8(2).op(OP_CALLSYM).u8(2).u16(0);
       w.op(OP_CALLSYM).u8(1).u16(1).op(OP_RETURN);
     }},
    {"gc-in-the-middle",
     [](Writer& w) {
       w.literals = {P_SYM_GC, P_LIST};
       enter(w, 1, 0, 0);
       w.op(OP_PUSHLIT).u16(1).op(OP_PUSHBYTE).u8(1).op(OP_CONS).op(OP_SETLOCAL).u8(0);
       w.op(OP_CALLSYM).u8(0).u16(0).op(OP_POP).op(OP_PUSHLOCAL).u8(0).op(OP_RETURN);
     }},
    // ---- broken programs ----
    {"opcode-zero", [](Writer& w) { w.op(0); }},
    {"unassigned-opcode", [](Writer& w) { enter(w, 0, 0, 0); w.op(44); }},
    {"s-machine-refuses-car",
     [](Writer& w) {
       w.flags = SIS;
       enter(w, 0, 0, 0);
       w.op(OP_PUSHNIL).op(OP_CAR).op(OP_RETURN);
     }},
    {"too-many-arguments",
     [](Writer& w) {
       w.args = {P_ONE, P_ONE, P_ONE, P_ONE};
       enter(w, 3, 2, 3);
       w.op(OP_PUSHNIL).op(OP_RETURN);
     }},
    {"type-errors",
     [](Writer& w) {
       w.literals = {P_REAL, P_SYM_CAR, P_DOTTED, P_SYM_PLUS};
       enter(w, 0, 0, 0);
       w.op(OP_PUSHBYTE).u8(1).op(OP_PUSHLIT).u16(0).op(OP_ADD);
       w.op(OP_PUSHLIT).u16(3).op(OP_PUSHLIT).u16(2).op(OP_APPLY);
       w.op(OP_PUSHBYTE).u8(1).op(OP_PUSHBYTE).u8(0).op(OP_DIV).op(OP_RETURN);
     }},
    {"nsubr-arity-at-link",
     [](Writer& w) {
       w.flags = FAST_LINK;
       w.literals = {P_SYM_CONS};
       enter(w, 0, 0, 0);
       w.op(OP_PUSHT).op(OP_PUSHT).op(OP_PUSHT).op(OP_LINKCALL).u8(3).u16(0).u16(1).op(OP_RETURN);
     }},
    {"calls-of-non-functions",
     [](Writer& w) {
       w.literals = {P_SYM_UNBOUND, P_STRING, P_SYM_THROW};
       enter(w, 0, 0, 0);
       w.op(OP_PUSHLIT).u16(1).op(OP_CALL).u8(0).op(OP_CALLSYM).u8(0).u16(0);
       w.op(OP_PUSHT).op(OP_PUSHT).op(OP_CALLSYM).u8(2).u16(2).op(OP_RETURN);
     }},
    {"endless-loop",
     [](Writer& w) {
       enter(w, 0, 0, 0);
       w.jump(OP_JUMP, w.here());
     }},
    {"sis-endless-loop",
     [](Writer& w) {
       w.flags = SIS;
       enter(w, 0, 0, 0);
       w.op(OP_STEPA).jump(OP_JUMP, w.here() - 1);
     }},
    {"endless-pushes",
     [](Writer& w) {
       enter(w, 0, 0, 0);
       int top = w.here();
       w.op(OP_PUSHT).jump(OP_JUMP, top);
     }},
    {"endless-recursion",
     [](Writer& w) {
       enter(w, 32767, 0, 0);
       w.op(OP_LCALL).u8(0).u16(0).op(OP_RETURN);
     }},
    {"endless-nesting",
     [](Writer& w) {
       // Applies, through apply, an xsubr of its own module at offset 0:
       // each call a nested machine activation under a native apply.
       w.literals = {P_SYM_APPLY};
       enter(w, 0, 0, 0);
       w.op(OP_PUSHNIL).op(OP_FILLMLIT).u16(0).u16(0);  // the current module
       w.op(OP_PUSHBYTE).u8(0).op(OP_PUSHNIL).op(OP_MAKEXSUBR);
       w.op(OP_PUSHNIL).op(OP_CALLSYM).u8(2).u16(0).op(OP_RETURN);
     }},
    {"more-values-than-pushed",
     [](Writer& w) {
       enter(w, 0, 0, 0);
       w.op(OP_PUSHT).op(OP_VECTOR).u16(65535).op(OP_RETURN);
     }},
    {"module-cut-off",
     [](Writer& w) {
       enter(w, 0, 0, 0);
       w.op(OP_MODULE).u16(65535).u32(0xFFFFFFF0);
     }},
    {"largest-frame-and-module",
     [](Writer& w) {
       enter(w, 32767, 0, 0);
       w.op(OP_PUSHT).op(OP_SETLOCALW).u16(32766).op(OP_MODULEW).u16(65535).u16(1).op(OP_RETURN);
       w.op(OP_RETURN);
     }},
    {"truncated-operands", [](Writer& w) { enter(w, 0, 0, 0); w.op(OP_PUSHINT).u8(1); }},
    {"jumps-out-of-the-code",
     [](Writer& w) {
       enter(w, 0, 0, 0);
       w.op(OP_JUMP).u16(0x7000).op(OP_LCALL).u8(0).u16(0xFFFF).op(OP_PUSHLOCAL).u8(200);
       w.op(OP_PUSHLIT).u16(9).op(OP_PUSHEVAR).u8(9).u8(9);
     }},
    {"stack-underflow",
     [](Writer& w) {
       w.op(OP_POP).op(OP_POP).op(OP_CONS).op(OP_RETURN);
     }},
};

// The dictionary: each instruction of fixed length with zero operands.
void write_dictionary(const char* path) {
  std::ofstream out(path);
  out << "# Whole instructions of the byte code, operands zero; written by module_seeds.\n";
  for (int op = 1; op <= MAX_OPCODE; ++op) {
    const Instruction* in = instruction(op);
    if (in == nullptr || in->length == 0) continue;
    out << in->name << "=\"";
    char hex[5];
    std::snprintf(hex, sizeof hex, "\\x%02X", op);
    out << hex;
    for (int i = 1; i < in->length; ++i) out << "\\x00";
    out << "\"\n";
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: module_seeds DIR [DICTIONARY]\n");
    return 2;
  }
  for (const Seed& s : seeds) {
    Writer w;
    s.make(w);
    // The target replaces the bytes of the kept-out instructions wherever
    // they stand: a seed must not need them, or it runs as other code.
    for (std::uint8_t b : w.code)
      if (filtered_code_byte(b) != b) {
        std::fprintf(stderr, "module_seeds: seed %s holds the byte %d, which the target replaces\n", s.name, b);
        return 1;
      }
    std::ofstream out(std::string(argv[1]) + "/seed-" + s.name, std::ios::binary);
    std::string bytes = w.bytes();
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
      std::fprintf(stderr, "module_seeds: cannot write into %s\n", argv[1]);
      return 1;
    }
  }
  if (argc == 3) write_dictionary(argv[2]);
  return 0;
}
