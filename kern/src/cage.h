// The object cage: the one place where 32-bit object words and native
// pointers meet.
//
// Every address the Lisp heap can hold is an offset into one contiguous
// 4 GiB reservation whose base is aligned on 4 GiB.  A word w designates the
// native address base + w; offsets below 1024 are never handed out, so the
// word 0 stays nil.  Nothing outside this header does address arithmetic
// between words and pointers.
#pragma once
#include <cstddef>
#include <cstdint>

namespace cage {

// Reserved by the cage's own static initialiser, before any other part of
// the kernel is initialised, and never moved: being const lets the compiler
// keep it in a register across calls.
extern std::uint8_t* const base;
constexpr std::uint64_t SIZE = std::uint64_t(1) << 32;
// Address space reserved behind the cage and never committed (cage.cpp).
constexpr std::uint64_t GUARD_SIZE = 2 * SIZE;

// True when p points into the cage's reservation, committed or not.
inline bool contains(const void* p) {
  auto at = reinterpret_cast<std::uintptr_t>(p), from = reinterpret_cast<std::uintptr_t>(base);
  return base != nullptr && at - from < SIZE;
}

inline std::uint8_t* ptr(std::uint32_t off) { return base + off; }
template <class T> inline T* at(std::uint32_t off) { return reinterpret_cast<T*>(base + off); }
inline std::uint32_t off(const void* p) {
  return static_cast<std::uint32_t>(static_cast<const std::uint8_t*>(p) - base);
}

// True when [off, off+n) lies in committed cage memory.
bool committed(std::uint32_t off, std::size_t n);

// The native address of [off, off+n) for code that takes addresses from
// Lisp: an address outside the committed cage is refused with the error
// "bad argument value: address outside lisp memory:" instead of touching
// native memory.
std::uint8_t* checked_ptr(std::uint32_t off, std::size_t n);

// The cage's block allocator: plays the process allocator of the segment
// areas and of large stack segments.  Blocks carry a 16-byte header, so like
// a malloc block they are not page-aligned.  Answers 0 when the cage (or the
// configured limit) is exhausted.
std::uint32_t alloc_block(std::size_t n);
void free_block(std::uint32_t block);
std::size_t block_size(std::uint32_t block);

// Limits the bytes of blocks live at once (0: no limit beyond the cage).
// Tests use it to exhaust memory on purpose.
void set_limit(std::size_t bytes);
std::size_t bytes_in_use();

}  // namespace cage
