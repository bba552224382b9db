// The object cage: reservation, commit on demand, and the block allocator
// that stands in for the process allocator under the segment areas.
#include "cage.h"

#include <sys/mman.h>

#include <cstdio>
#include <cstdlib>
#include <map>

#include "err.h"
#include "lnode.h"

namespace cage {

namespace {

constexpr std::uint32_t FIRST_BLOCK = 1u << 16;  // offsets below stay unused (0 is nil)
constexpr std::uint32_t COMMIT_CHUNK = 1u << 20;
constexpr std::uint32_t HEADER = 16;             // block header: size, magic
constexpr std::uint32_t MAGIC_LIVE = 0x4f584131;  // "OXA1"
constexpr std::uint32_t MAGIC_FREE = 0x4f584146;  // "OXAF"

struct BlockHeader {
  std::uint32_t size;  // bytes of the whole block, header included
  std::uint32_t magic;
  std::uint32_t pad[2];
};

std::uint64_t bump = FIRST_BLOCK;  // first never-used offset
std::uint64_t commit_end = FIRST_BLOCK;
std::size_t limit = 0;
std::size_t in_use = 0;
// Free blocks by offset (for merging neighbours) and by size (best fit).
std::map<std::uint32_t, std::uint32_t> free_by_off;
std::multimap<std::uint32_t, std::uint32_t> free_by_size;

BlockHeader* header(std::uint32_t block) { return reinterpret_cast<BlockHeader*>(base + block - HEADER); }

bool commit_to(std::uint64_t end) {
  if (end <= commit_end) return true;
  std::uint64_t to = (end + COMMIT_CHUNK - 1) & ~std::uint64_t(COMMIT_CHUNK - 1);
  if (to > SIZE) return false;
  if (mprotect(base + commit_end, to - commit_end, PROT_READ | PROT_WRITE) != 0) return false;
  commit_end = to;
  return true;
}

void add_free(std::uint32_t off, std::uint32_t size) {
  free_by_off[off] = size;
  free_by_size.emplace(size, off);
}

void remove_free(std::uint32_t off, std::uint32_t size) {
  free_by_off.erase(off);
  auto range = free_by_size.equal_range(size);
  for (auto it = range.first; it != range.second; ++it)
    if (it->second == off) {
      free_by_size.erase(it);
      return;
    }
}

// The cage is followed by a guard that is never committed.  Kernel code
// reads at a cage offset plus a count that cage memory holds and Lisp code
// may have written (a string's length, a vector's index times four), and
// every such address, at most 4 GiB + 8 GiB past the base, lies in the
// reservation: it faults instead of reaching native memory.
constexpr std::uint64_t KEPT = SIZE + GUARD_SIZE;

std::uint8_t* reserve_cage() {
  // Reserve one cage more than is kept and keep the part aligned on 4 GiB.
  void* p = mmap(nullptr, KEPT + SIZE, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED) {
    std::fputs("object cage: cannot reserve its address space\n", stderr);
    std::abort();
  }
  auto raw = reinterpret_cast<std::uintptr_t>(p);
  std::uintptr_t aligned = (raw + SIZE - 1) & ~(SIZE - 1);
  if (aligned > raw) munmap(p, aligned - raw);
  std::uintptr_t tail = raw + KEPT + SIZE - (aligned + KEPT);
  if (tail) munmap(reinterpret_cast<void*>(aligned + KEPT), tail);
  return reinterpret_cast<std::uint8_t*>(aligned);
}

}  // namespace

std::uint8_t* const base = reserve_cage();

bool committed(std::uint32_t off, std::size_t n) {
  return off >= FIRST_BLOCK && std::uint64_t(off) + n <= bump;
}

std::uint8_t* checked_ptr(std::uint32_t off, std::size_t n) {
  if (!committed(off, n)) {
    LispObject addr = make_fixnum(static_cast<std::int32_t>(off));
    bad_value("address outside lisp memory:", addr);
  }
  return base + off;
}

std::uint32_t alloc_block(std::size_t n) {
  if (n == 0 || n > SIZE / 2) return 0;
  std::uint32_t size = static_cast<std::uint32_t>((n + HEADER + 15) & ~std::size_t(15));
  if (limit && in_use + size > limit) return 0;
  std::uint32_t off;
  auto it = free_by_size.lower_bound(size);
  if (it != free_by_size.end()) {
    std::uint32_t fsize = it->first;
    off = it->second;
    remove_free(off, fsize);
    if (fsize - size >= 64) {
      add_free(off + size, fsize - size);
    } else {
      size = fsize;
    }
  } else {
    if (!commit_to(bump + size)) return 0;
    off = static_cast<std::uint32_t>(bump);
    bump += size;
  }
  auto* h = reinterpret_cast<BlockHeader*>(base + off);
  h->size = size;
  h->magic = MAGIC_LIVE;
  in_use += size;
  return off + HEADER;
}

void free_block(std::uint32_t block) {
  if (!block) return;
  BlockHeader* h = header(block);
  if (h->magic != MAGIC_LIVE) {
    std::fputs("object cage: free of a block that is not live\n", stderr);
    std::abort();
  }
  std::uint32_t off = block - HEADER, size = h->size;
  h->magic = MAGIC_FREE;
  in_use -= size;
  // Merge with the free neighbours.
  auto next = free_by_off.find(off + size);
  if (next != free_by_off.end()) {
    std::uint32_t nsize = next->second;
    remove_free(off + size, nsize);
    size += nsize;
  }
  auto prev = free_by_off.lower_bound(off);
  if (prev != free_by_off.begin()) {
    --prev;
    if (prev->first + prev->second == off) {
      std::uint32_t poff = prev->first, psize = prev->second;
      remove_free(poff, psize);
      off = poff;
      size += psize;
    }
  }
  if (off + size == bump) {
    bump = off;  // give the tail back to the bump region
    return;
  }
  add_free(off, size);
}

std::size_t block_size(std::uint32_t block) { return header(block)->size - HEADER; }

void set_limit(std::size_t bytes) { limit = bytes; }
std::size_t bytes_in_use() { return in_use; }

}  // namespace cage
