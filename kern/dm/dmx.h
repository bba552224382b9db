// Mixed memory: variable-size blocks behind a MixedBlockHeader, for Lisp
// objects without a pool of their own (streams, files, the host port) and,
// in the USER flavour, for untyped kernel blocks.
#pragma once
#include <cstdint>

#include "dm.h"

constexpr std::uint32_t MIXED_BLOCKS_AT = 36;
constexpr std::uint32_t MIXED_LARGE_BLOCK = 989;  // blocks this size or more get their own run

// Mixed page: the common header, then at 32 the used end and at 34 the capacity.
struct MixedPageHeader {
  PageHeader common;
  std::uint16_t used_end;
  std::uint16_t capacity;
};

class MixedKind : public MemoryKind {
 public:
  // header_bytes: 8 for LISP blocks (MixedBlockHeader), 4 for USER blocks.
  MixedKind(const char* name, std::uint16_t magic, std::int16_t policy, std::uint8_t header_bytes);

  // A zero-filled object of size bytes behind a block header carrying the
  // descriptor; answers the object word (or 0 when the kind may not signal).
  LispObject allocate_object(std::uint32_t size, TypeDescriptor* d);
  LispObject allocate_like(LispObject o);
  void free_block(LispObject o);

  void sweep() override;
  std::int32_t total() override;
  std::int32_t used_count() override;
  std::int32_t free() override;
  std::int16_t adjust() override;
  void preallocate(std::int32_t size) override;
  void release_empty() override;
  void mark_by_age(bool fast) override;

  // Calls f(object) for every live block of the current and large pages.
  template <class F> void for_each_live(F&& f);
  std::int32_t blocks_in_use() const { return used; }

  std::uint32_t large_pages = 0;
  std::uint32_t empty_pages = 0;
  std::uint32_t old_pages = 0;
  std::int16_t large_count = 0;
  std::int16_t empty_count = 0;
  std::uint8_t header_bytes;
  std::int32_t nomark_age = -1;

 private:
  bool take_page(std::uint32_t block_size);
};

extern MixedKind lisp_mixed;  // "DML mixed types"
extern MixedKind user_mixed;  // "dmxm.large"

// Block walk used by the sweep, the statistics and _map-dmx.
std::uint32_t mixed_next_block(std::uint32_t page, std::uint32_t block);
