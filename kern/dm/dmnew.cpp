// The kernel's byte allocator: blocks of whole 32-byte granules (the pages
// of the "::new" area) for vector bodies, text buffers and temporary arrays.
#include "dmnew.h"

#include "../src/err.h"
#include "dmseg.h"

namespace {
[[noreturn]] void no_memory() { lisp_error("no memory for ::new"); }
}  // namespace

std::uint32_t try_new_bytes(std::size_t n) { return new_area.allocate(n); }

std::uint32_t new_bytes(std::size_t n) {
  std::uint32_t b = try_new_bytes(n);
  if (!b) no_memory();
  return b;
}

void free_bytes(std::uint32_t block) {
  if (block) new_area.free(block);
}

std::uint32_t resize_bytes(std::uint32_t block, std::size_t n) {
  std::uint32_t b = new_area.reallocate(block, n);
  if (!b) no_memory();
  return b;
}
