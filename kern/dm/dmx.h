// Mixed memory: variable-size blocks behind a MixedBlockHeader, for Lisp
// objects without a pool of their own (streams, files, the host port) and,
// in the USER flavour, for untyped kernel blocks.
#pragma once
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "dm.h"

constexpr std::uint32_t MIXED_BLOCKS_AT = 36;
constexpr std::uint32_t MIXED_LARGE_BLOCK = 989;  // blocks this size or more get their own run
// The page header keeps the capacity and the used end in 16 bits, so a run
// may span at most 63 pages and a block at most that less the header.
constexpr std::uint32_t MIXED_MAX_RUN = 63 * PAGE_SIZE;
constexpr std::uint32_t MIXED_MAX_BLOCK = MIXED_MAX_RUN - MIXED_BLOCKS_AT;
constexpr std::uint16_t MIXED_FREE_BIT = 1;

// Mixed page: the common header, then at 32 the used end and at 34 the capacity.
struct MixedPageHeader {
  PageHeader common;
  std::uint16_t used_end;
  std::uint16_t capacity;
};
static_assert(sizeof(MixedPageHeader) == MIXED_BLOCKS_AT);
inline MixedPageHeader* mixed_page(std::uint32_t page) { return cage::at<MixedPageHeader>(page); }
// The first 16 bits of every block, LISP and USER alike: its size, bit 0 set when free.
inline std::uint16_t& mixed_block_size(std::uint32_t block) { return *cage::at<std::uint16_t>(block); }

class MixedKind : public MemoryKind {
 public:
  // header_bytes: 8 for LISP blocks (MixedBlockHeader), 4 for USER blocks.
  MixedKind(const char* name, std::uint16_t magic, std::int16_t policy, std::uint8_t header_bytes);

  // A zero-filled object of size bytes behind a block header carrying the
  // descriptor; answers the object word (or 0 when the kind may not signal).
  LispObject allocate_object(std::uint32_t size, TypeDescriptor* d);
  LispObject allocate_like(LispObject o);
  void free_block(LispObject o);

  void add_page(std::uint32_t page) override;
  void sweep() override;
  std::int64_t total() override;
  std::int64_t used_count() override;
  std::int64_t free() override;
  std::int32_t adjust() override;
  void preallocate(std::int32_t size) override;
  void release_empty() override;
  void mark_by_age(bool fast) override;

  // Calls f(object) for every live block of the current and large pages.
  template <class F> void for_each_live(F&& f);
  std::int32_t blocks_in_use() const { return used; }

  std::uint32_t large_pages = 0;
  std::uint32_t empty_pages = 0;
  std::uint32_t old_pages = 0;
  std::int32_t large_count = 0;
  std::int32_t empty_count = 0;
  std::int32_t old_count = 0;
  std::uint8_t header_bytes;
  std::int32_t nomark_age = -1;

 private:
  // LISP blocks carry a MixedBlockHeader and hold Lisp objects.
  bool typed() const { return header_bytes == sizeof(MixedBlockHeader); }
  std::uint32_t allocate_block(std::uint32_t block_size);
  std::uint32_t place_block(std::uint32_t block_size);
  std::uint32_t cut_block(std::uint32_t page, std::uint32_t block_size);
  std::uint32_t take_page(std::uint32_t block_size);
  std::uint32_t new_run(std::uint32_t bytes);
  void collect_for_page();
  void sweep_page(std::uint32_t page);
  void merge_free_blocks(std::uint32_t page);
  std::int32_t destroy_list(std::uint32_t& head, std::int32_t& count);
};

extern MixedKind lisp_mixed;  // "DML mixed types"
extern MixedKind user_mixed;  // "dmxm.large"

// Block walk used by the sweep, the statistics and _map-dmx: the block
// after block in page (the first one for block 0), 0 past the used end.
std::uint32_t mixed_next_block(std::uint32_t page, std::uint32_t block);

template <class F> void MixedKind::for_each_live(F&& f) {
  for (std::uint32_t* list : {&pages, &large_pages})
    for (std::uint32_t pg = *list; pg != 0;) {
      std::uint32_t next_page = page_of(pg)->next;
      for (std::uint32_t b = mixed_next_block(pg, 0); b != 0;) {
        std::uint32_t next_block = mixed_next_block(pg, b);
        // A LISP block without a descriptor is not a Lisp object.
        bool live = (mixed_block_size(b) & MIXED_FREE_BIT) == 0 &&
                    (header_bytes != sizeof(MixedBlockHeader) || cage::at<MixedBlockHeader>(b)->descr != 0);
        if (live) f(static_cast<LispObject>(b + header_bytes));
        b = next_block;
      }
      pg = next_page;
    }
}

// The general-purpose size classes "dmxm.8" ... "dmxm.60": the pool for a
// request of 1 to 60 bytes, null for any other size.
UserFixedPool* size_class(std::size_t bytes);
