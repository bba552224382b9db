// The native stack floor: the lowest native stack address that the kernel's
// recursive code may reach.
//
// Every native recursion over Lisp data or code (the evaluator and the call
// door, the printer, equal, the reader, copy-tree, ...) checks it once per
// level, so that data or code nested too deeply ends in the stack-limit hard
// error instead of a crash.  The stack below the floor is left for the work
// that follows the last check: reporting the error and unwinding.
#pragma once
#include <cstddef>
#include <cstdint>

// 0 until start-up has set it: no check fires.  Hidden, so that the check
// reads it directly rather than through the global offset table: the
// evaluator checks at every call.
extern std::uintptr_t native_stack_floor __attribute__((visibility("hidden")));

// Sets the floor for the calling thread's stack, native_stack_margin bytes
// above its low end.
void set_native_stack_floor();

// The room kept below the floor on a stack of stack_size bytes: an eighth
// of it, at least 256 KiB, but never more than half of it, so that a small
// stack has a floor too.
std::size_t native_stack_margin(std::size_t stack_size);

// The stack-limit hard error: "internal stack limit reached" (simulated, so
// that unwind cleanups still run).
[[noreturn]] void native_stack_exhausted();

// Whether the stack pointer is below the floor: the collector's marker,
// which cannot signal, asks this to stop recursing.  The stack pointer is
// read directly: taking the frame address would force every caller to keep
// a frame pointer.
inline bool below_native_stack_floor() {
#if defined(__x86_64__)
  std::uintptr_t sp;
  asm("mov %%rsp, %0" : "=r"(sp));
#else
  auto sp = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
#endif
  return sp < native_stack_floor;
}

inline void check_native_depth() {
  if (below_native_stack_floor()) [[unlikely]] native_stack_exhausted();
}
