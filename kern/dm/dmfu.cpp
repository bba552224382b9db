// USER fixed memory: untyped blocks of one size for the kernel's own
// structures.  Blocks follow the 32-byte page header; a free block's first
// word links it to the next free block.  Nothing here is swept: blocks are
// freed explicitly.
#include "../src/err.h"
#include "dm.h"
#include "gc.h"

namespace {

class UserFixedPageClass final : public PageClass {
 public:
  bool is_node(std::uint32_t page, std::uint32_t addr) override {
    std::uint32_t size = static_cast<std::uint16_t>(cage::at<PageHeader>(page)->nd_siz);
    if (size == 0 || addr < page + USER_PAGE_BLOCKS_AT) return false;
    std::uint32_t off = addr - page - USER_PAGE_BLOCKS_AT;
    return off % size == 0 && off / size < (PAGE_SIZE - USER_PAGE_BLOCKS_AT) / size;
  }
  void free_node(LispObject o) override { static_cast<UserFixedPool*>(owner_of(page_beg(o)))->free_block(o); }
};
UserFixedPageClass user_fixed_pages;

constexpr std::int16_t MIN_BLOCK = 4;  // room for the free-list link

std::uint32_t& link_of(std::uint32_t block) { return *cage::at<std::uint32_t>(block); }

}  // namespace

UserFixedPool::UserFixedPool(std::int16_t block_size, const char* name, std::int16_t type_id, bool temporary)
    : MemoryKind(name, type_id, block_size < MIN_BLOCK ? MIN_BLOCK : block_size, MAGIC_DMFU, temporary) {
  blocks_per_page = static_cast<std::uint16_t>((PAGE_SIZE - USER_PAGE_BLOCKS_AT) / node_size);
  low = 50;
  high = 90;
}

// A temporary pool leaves the kind list (the base does that) and gives its
// pages back.
UserFixedPool::~UserFixedPool() {
  if (!temporary) return;
  for (std::uint32_t pg = pages; pg != 0;) {
    std::uint32_t next = cage::at<PageHeader>(pg)->next;
    user_fixed_pages.destroy(pg);
    pg = next;
  }
}

std::uint32_t UserFixedPool::block_at(std::uint32_t page, int k) const {
  return page + USER_PAGE_BLOCKS_AT + static_cast<std::uint32_t>(k) * static_cast<std::uint32_t>(node_size);
}

bool UserFixedPool::build_page() {
  std::uint32_t page = area->allocate(PAGE_SIZE);
  if (!page) return false;
  init_page(page, user_fixed_pages, *this);
  for (int k = blocks_per_page - 1; k >= 0; --k) {
    link_of(block_at(page, k)) = free_head;
    free_head = block_at(page, k);
  }
  free_count += blocks_per_page;
  return true;
}

// The refill of the fixed kinds; running out answers 0 when the pool may
// not signal.
bool UserFixedPool::refill() {
  if ((pages == 0 || policy <= 0) && build_page()) return true;
  if (policy != POLICY_GC_BAN) {
    ++collections_caused;
    collect(name);
    if (!free_head) build_page();
  }
  if (free_head) return true;
  if (error_on_exhaustion) lisp_error_text("insufficient user fixed memory:", name);
  return false;
}

std::uint32_t UserFixedPool::alloc() {
  if (!free_head && !refill()) return 0;
  std::uint32_t b = free_head;
  free_head = link_of(b);
  ++cage::at<PageHeader>(page_beg(b))->ucnt;
  ++used;
  --free_count;
  return b;
}

void UserFixedPool::free_block(std::uint32_t b) {
  --cage::at<PageHeader>(page_beg(b))->ucnt;
  --used;
  ++free_count;
  link_of(b) = free_head;
  free_head = b;
}

void UserFixedPool::preallocate(std::int32_t n) {
  while (free_count < n && build_page()) {
  }
}

std::int32_t UserFixedPool::adjust() {
  if (page_count == 0) return 0;
  std::int32_t added = grow_to_high_mark(*this);
  if (added) return added;
  if (!shrink_wanted(free_count, used, blocks_per_page, low)) return 0;
  std::int32_t before = page_count;
  release_empty();
  return page_count - before;
}

// Only blocks of pages in use stay on the free list; the empty pages go.
void UserFixedPool::release_empty() {
  auto empty = [](std::uint32_t b) { return cage::at<PageHeader>(page_beg(b))->ucnt == 0; };
  std::uint32_t* link = &free_head;
  while (*link) {
    if (empty(*link)) {
      *link = link_of(*link);
      --free_count;
    } else {
      link = &link_of(*link);
    }
  }
  for (std::uint32_t pg = pages; pg != 0;) {
    std::uint32_t next = cage::at<PageHeader>(pg)->next;
    if (cage::at<PageHeader>(pg)->ucnt == 0) {
      unlink_page(pg);
      user_fixed_pages.destroy(pg);
    }
    pg = next;
  }
}
