// The two byte-code machines.
//
// The L machine runs the code of ordinary modules: it keeps the value
// stack's top in a register, rewrites LINKCALL sites into direct calls of
// built-in functions and makes tail calls.  The S machine runs sis modules
// with the debugging services: breakpoints, statement markers, stepping,
// position recording and the trace hook.  Both are one interpreter loop
// built twice (machine.cpp), so an instruction has one implementation.
//
// Calls between compiled functions of the same machine stay inside one
// activation of the loop, with return frames and markers on the control
// stack; everything else goes through the evaluator's door, so compiled
// code, interpreted code and built-ins nest freely.
//
// Byte code is untrusted input.  Every operand is checked where it is
// used: code offsets against the module's code, literal indexes against
// its literal vector, local indexes against the frame, environment depths
// and indexes against the chain, pops against the values this activation
// owns, entry handles against the kind of entry the instruction calls.
// Checking at each use (rather than once per module) stays correct when
// call sites rewrite themselves or a program changes code with
// `module-code-byte<-`; the checks cost one compare each on the hot paths.
#pragma once
#include <cstdint>

#include "../src/lnode.h"

// The module whose code runs; a collector root.  Saved on the save stack
// around calls that leave the current activation.
extern LispObject current_module;

// Set by `_xbpt-stop`: the S machine stops at the next statement marker.
extern bool bpt_stop_flag;

// Runs the compiled function x on the arg_count arguments on top of the
// value stack (env_chain already set to its environment or nil), removes
// them and answers the result.  A sis module runs on the S machine from
// code offset 0, any other on the L machine from x's entry.
LispObject run_xsubr(LispObject x);

// The snapshot vector: when the value of `_%xsubr-run-state%` is a vector
// its first six items receive module, pc, top value, value-stack depth,
// trace depth and the stop flag.
void write_run_state(LispObject module, std::uint32_t pc, LispObject top);

// The S machine's debug step: records the position, writes the snapshot
// and calls `*xsubr-trace-hook*` (module offset reason), or the keyboard
// break for a negative reason or a pressed cancel key.
void debug_step(LispObject module, std::uint32_t offset, int reason, bool trace);

// The S machine's position slot on the trace stack: the first slot from
// the top, in steps of three, that does not hold :XTSF-MARK.
void store_trace_position(std::uint32_t offset);
