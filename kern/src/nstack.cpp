// The native stack floor of the thread that runs the kernel.
#include "nstack.h"

#include <pthread.h>

#include <algorithm>

#include "err.h"
#include "inisym.h"

// Derives, in an init hook, the address the inline depth checks compare the stack pointer with,
// from the stack bounds pthread reports for the calling thread.
std::uintptr_t native_stack_floor = 0;

std::size_t native_stack_margin(std::size_t stack_size) {
  constexpr std::size_t least = 256 * 1024;
  // An 8 MiB stack keeps 1 MiB, a 1 MiB stack 256 KiB, a 256 KiB stack 128 KiB.
  return std::min(std::max(least, stack_size / 8), stack_size / 2);
}

void set_native_stack_floor() {
  pthread_attr_t attr;
  // On failure the floor keeps its former value; at 0 no check fires.
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return;
  void* low = nullptr;
  std::size_t size = 0;
  if (pthread_attr_getstack(&attr, &low, &size) == 0 && low != nullptr)
    native_stack_floor = reinterpret_cast<std::uintptr_t>(low) + native_stack_margin(size);
  pthread_attr_destroy(&attr);
}

void native_stack_exhausted() { hard_error("internal stack limit reached", "(simulated)", true); }

INIT_HOOK(1, set_native_stack_floor);
