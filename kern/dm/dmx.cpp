// Mixed memory: variable-size blocks packed one after another in mixed
// pages, bump-allocated at the used end of the current page.
//
// A mixed kind keeps its pages on four lists linked through the page
// headers: the current pages (the first one takes new blocks), the large
// pages (a run of several area pages holding one block), the empty pages
// kept for reuse, and the old pages the age rule sets aside.  Pages move
// between the lists; only adjust and release-empty give them back.
#include "dmx.h"

#include <cstring>

#include "../src/err.h"
#include "../src/inisym.h"
#include "gc.h"

namespace {

constexpr std::uint32_t PAGE_ROOM = PAGE_SIZE - MIXED_BLOCKS_AT;  // 988

// ---- page lists ------------------------------------------------------------

PageHeader* hdr(std::uint32_t page) { return cage::at<PageHeader>(page); }

// The shared page-list operations, keeping the list's page count.
void list_push_front(std::uint32_t& head, std::int32_t& count, std::uint32_t page) {
  page_list_push(head, page);
  ++count;
}

void list_push_back(std::uint32_t& head, std::int32_t& count, std::uint32_t page) {
  hdr(page)->next = hdr(page)->prev = 0;
  page_list_concat(head, page);
  ++count;
}

void list_unlink(std::uint32_t& head, std::int32_t& count, std::uint32_t page) {
  page_list_unlink(head, page);
  --count;
}

bool list_holds(std::uint32_t head, std::uint32_t page) {
  for (std::uint32_t p = head; p != 0; p = hdr(p)->next)
    if (p == page) return true;
  return false;
}

// ---- blocks ------------------------------------------------------------------

std::uint32_t block_bytes(std::uint32_t block) { return mixed_block_size(block) & ~std::uint32_t(MIXED_FREE_BIT); }
bool block_free(std::uint32_t block) { return (mixed_block_size(block) & MIXED_FREE_BIT) != 0; }
MixedBlockHeader* typed_header(std::uint32_t block) { return cage::at<MixedBlockHeader>(block); }
LispObject block_object(std::uint32_t block) { return block + sizeof(MixedBlockHeader); }
bool large_page(std::uint32_t page) { return mixed_page(page)->capacity > PAGE_SIZE; }

// The Lisp object of every live typed block of a page.
template <class F> void each_typed_object(std::uint32_t page, F&& f) {
  for (std::uint32_t b = mixed_next_block(page, 0); b != 0; b = mixed_next_block(page, b))
    if (!block_free(b) && typed_header(b)->descr != 0) f(block_object(b));
}

void clear_marks(std::uint32_t page) {
  each_typed_object(page, [](LispObject o) { node_of(o)->gc &= ~GC_MARK; });
}

void set_marks(std::uint32_t page) {
  each_typed_object(page, [](LispObject o) { set_mark(o); });
}

// Traces an old page: each object is unmarked and marked again through its
// type, so what it refers to is marked too.  Objects whose type has no mark
// function refer to nothing and keep the mark they have.
void trace_page(std::uint32_t page) {
  each_typed_object(page, [](LispObject o) {
    TypeDescriptor* d = type_by_handle(typed_header(o - sizeof(MixedBlockHeader))->descr);
    if (d == nullptr || d->mark == nullptr) return;
    node_of(o)->gc &= ~GC_MARK;
    mark(o);
  });
}

void destroy_page(std::uint32_t page) { page_class_of(page)->destroy(page); }

// ---- the page class ----------------------------------------------------------

// Mixed pages answer the type lookups from the header in front of the
// object; USER pages carry no descriptor and answer only the size.
class MixedPageClass : public PageClass {
 public:
  explicit MixedPageClass(std::uint32_t header_bytes) : header_bytes_(header_bytes) {}

  // True only when a walk of the block sizes lands on the header in front
  // of addr, and (LISP) the block holds a typed object.
  bool is_node(std::uint32_t page, std::uint32_t addr) override {
    for (std::uint32_t b = mixed_next_block(page, 0); b != 0; b = mixed_next_block(page, b)) {
      std::uint32_t o = b + header_bytes_;
      if (o > addr) return false;
      if (o < addr) continue;
      if (block_free(b)) return false;
      if (header_bytes_ != sizeof(MixedBlockHeader)) return true;
      TypeDescriptor* d = type_handles.find(typed_header(b)->descr);
      return d != nullptr && d->type_id != 0;
    }
    return false;
  }
  std::int16_t node_type_id(LispObject o) override {
    TypeDescriptor* d = node_descriptor(o);
    return d != nullptr ? d->type_id : 0;
  }
  std::int16_t node_size(LispObject o) override {
    return static_cast<std::int16_t>(block_bytes(o - header_bytes_) - header_bytes_);
  }
  TypeDescriptor* node_descriptor(LispObject o) override {
    if (header_bytes_ != sizeof(MixedBlockHeader)) return nullptr;
    return type_by_handle(typed_header(o - header_bytes_)->descr);
  }
  void free_node(LispObject o) override { static_cast<MixedKind*>(owner_of(page_beg(o)))->free_block(o); }

 private:
  std::uint32_t header_bytes_;
};

MixedPageClass lisp_mixed_pages(sizeof(MixedBlockHeader));
MixedPageClass user_mixed_pages(4);

}  // namespace

std::uint32_t mixed_next_block(std::uint32_t page, std::uint32_t block) {
  std::uint32_t next = block == 0 ? page + MIXED_BLOCKS_AT : block + block_bytes(block);
  return next < page + mixed_page(page)->used_end ? next : 0;
}

// ---- the kind --------------------------------------------------------------

MixedKind::MixedKind(const char* name, std::uint16_t magic, std::int16_t policy, std::uint8_t header_bytes)
    : MemoryKind(name, 0, 0, magic), header_bytes(header_bytes) {
  this->policy = policy;
  // The LISP flavour takes part in collections and signals when it runs
  // out; the USER flavour is configured at start-up.
  collectable = typed() ? 1 : 0;
  error_on_exhaustion = typed() ? 1 : 0;
}

// Mixed pages are filed by the kind itself (current, large or empty list)
// once their capacity is known.
void MixedKind::add_page(std::uint32_t) {}

LispObject MixedKind::allocate_object(std::uint32_t size, TypeDescriptor* d) {
  // A Lisp object has at least its node header, which the collector writes.
  if (typed() && size < sizeof(NodeHeader)) size = sizeof(NodeHeader);
  std::uint32_t block = 0;
  if (size <= MIXED_MAX_BLOCK - header_bytes) {
    if (collectable && gc_stress_countdown != 0 && gc_stress_tick()) collect(name);
    block = allocate_block(((size + 3) & ~3u) + header_bytes);
  }
  if (block == 0) {
    if (error_on_exhaustion) lisp_error_text("no memory for node page:", name);
    return 0;
  }
  std::memset(cage::ptr(block + 2), 0, block_bytes(block) - 2);
  if (typed()) typed_header(block)->descr = d != nullptr ? d->handle : 0;
  return block + header_bytes;
}

LispObject MixedKind::allocate_like(LispObject o) {
  std::uint32_t block = o - header_bytes;
  TypeDescriptor* d = typed() ? type_by_handle(typed_header(block)->descr) : nullptr;
  return allocate_object(block_bytes(block) - header_bytes, d);
}

// Steps 1 to 3 and 5 of mixed allocation: 0 when no page could be had.
std::uint32_t MixedKind::allocate_block(std::uint32_t s) {
  if (std::uint32_t b = place_block(s)) return b;
  if (page_count > 0 && policy > 0) {
    collect_for_page();
    if (std::uint32_t b = place_block(s)) return b;
  }
  std::uint32_t page = take_page(s);
  if (page == 0 && policy != 0) {
    collect_for_page();
    if (std::uint32_t b = place_block(s)) return b;
    page = take_page(s);
  }
  if (page == 0) {
    for (MemoryKind* k = MemoryKind::first(); k != nullptr; k = k->next) k->release_empty();
    adjust();
    if (std::uint32_t b = place_block(s)) return b;
    page = take_page(s);
  }
  return page != 0 ? cut_block(page, s) : 0;
}

// The bump allocation in the current page.
std::uint32_t MixedKind::place_block(std::uint32_t s) {
  if (s >= MIXED_LARGE_BLOCK || pages == 0) return 0;
  MixedPageHeader* h = mixed_page(pages);
  if (h->capacity - h->used_end < static_cast<std::int32_t>(s)) return 0;
  return cut_block(pages, s);
}

std::uint32_t MixedKind::cut_block(std::uint32_t page, std::uint32_t s) {
  MixedPageHeader* h = mixed_page(page);
  std::uint32_t block = page + h->used_end;
  h->used_end = static_cast<std::uint16_t>(h->used_end + s);
  ++h->common.ucnt;
  ++used;
  mixed_block_size(block) = static_cast<std::uint16_t>(s);
  return block;
}

// A page for a block of s bytes: an empty page when one page is enough,
// else a new run from the area.  One-page pages become current.
std::uint32_t MixedKind::take_page(std::uint32_t s) {
  std::uint32_t page = 0;
  if (s + MIXED_BLOCKS_AT <= PAGE_SIZE && empty_pages != 0) {
    page = empty_pages;
    list_unlink(empty_pages, empty_count, page);
    mixed_page(page)->used_end = MIXED_BLOCKS_AT;
    hdr(page)->gc_age = gc_count;
  } else {
    page = new_run(s + MIXED_BLOCKS_AT);
    if (page == 0) return 0;
  }
  if (large_page(page)) list_push_front(large_pages, large_count, page);
  else list_push_front(pages, page_count, page);
  return page;
}

// A mixed page over a new run of the area, on no list yet.
std::uint32_t MixedKind::new_run(std::uint32_t bytes) {
  std::size_t got = 0;
  std::uint32_t page = area->allocate(bytes, &got);
  if (page == 0) return 0;
  if (got > MIXED_MAX_RUN) {  // cannot be described by the page header
    area->free(page);
    return 0;
  }
  init_page(page, typed() ? static_cast<PageClass&>(lisp_mixed_pages) : user_mixed_pages, *this);
  MixedPageHeader* h = mixed_page(page);
  h->used_end = MIXED_BLOCKS_AT;
  h->capacity = static_cast<std::uint16_t>(got);
  return page;
}

void MixedKind::collect_for_page() {
  ++collections_caused;
  collect(name);
}

void MixedKind::free_block(LispObject o) {
  std::uint32_t block = o - header_bytes;
  std::uint32_t page = page_beg(o);
  MixedPageHeader* h = mixed_page(page);
  // Blocks of old pages are not counted (the age rule), as in fixed pools.
  bool old = old_count != 0 && list_holds(old_pages, page);
  --h->common.ucnt;
  if (!old) --used;
  if (typed()) {
    node_of(o)->gc = GC_FREE;
    typed_header(block)->descr = 0;
  }
  if (h->common.ucnt != 0) {
    if (block + block_bytes(block) == page + h->used_end)
      h->used_end = static_cast<std::uint16_t>(block - page);
    else
      mixed_block_size(block) |= MIXED_FREE_BIT;
    return;
  }
  if (large_page(page)) {
    list_unlink(large_pages, large_count, page);
    destroy_page(page);
    return;
  }
  if (old) list_unlink(old_pages, old_count, page);
  else list_unlink(pages, page_count, page);
  list_push_front(empty_pages, empty_count, page);
}

// ---- collection ------------------------------------------------------------

// Frees every unmarked object of a page (unless its type's free function
// keeps it) and clears the marks of the others.
void MixedKind::sweep_page(std::uint32_t page) {
  MixedPageHeader* h = mixed_page(page);
  for (std::uint32_t b = mixed_next_block(page, 0); b != 0; b = mixed_next_block(page, b)) {
    if (block_free(b)) continue;
    LispObject o = block_object(b);
    if (markedp(o)) {
      node_of(o)->gc &= ~GC_MARK;
      continue;
    }
    TypeDescriptor* d = type_by_handle(typed_header(b)->descr);
    if (d != nullptr && d->free != nullptr && d->free(o) == 0) continue;
    --h->common.ucnt;
    node_of(o)->gc = GC_FREE;
    mixed_block_size(b) |= MIXED_FREE_BIT;
    typed_header(b)->descr = 0;
  }
}

void MixedKind::sweep() {
  if (!typed()) return;  // USER blocks are not Lisp objects
  for (std::uint32_t p = old_pages; p != 0; p = hdr(p)->next) clear_marks(p);
  used = 0;
  for (std::uint32_t p = pages; p != 0;) {
    std::uint32_t next = hdr(p)->next;
    sweep_page(p);
    if (hdr(p)->ucnt == 0) {
      list_unlink(pages, page_count, p);
      list_push_front(empty_pages, empty_count, p);
    } else {
      used += hdr(p)->ucnt;
    }
    p = next;
  }
  for (std::uint32_t p = large_pages; p != 0;) {
    std::uint32_t next = hdr(p)->next;
    if (hdr(p)->gc_age < nomark_age) {
      clear_marks(p);
    } else {
      sweep_page(p);
    }
    if (hdr(p)->ucnt == 0) {
      list_unlink(large_pages, large_count, p);
      destroy_page(p);
    } else {
      used += hdr(p)->ucnt;
    }
    p = next;
  }
}

// The age rule: pages taken before the no-mark age are set aside with all
// their objects marked, so the sweep leaves them alone.  Large pages stay
// in place.  Unless fast, old objects are traced so that what they refer
// to survives as well.
void MixedKind::mark_by_age(bool fast) {
  if (!typed()) return;
  std::int32_t age = gc_nomark_age;
  auto qualifies = [age](std::uint32_t p) { return hdr(p)->ucnt != 0 && hdr(p)->gc_age < age; };
  std::uint32_t new_old = 0;
  std::int32_t new_old_count = 0;
  for (std::uint32_t p = pages; p != 0;) {
    std::uint32_t next = hdr(p)->next;
    if (qualifies(p)) {
      list_unlink(pages, page_count, p);
      list_push_front(new_old, new_old_count, p);
      set_marks(p);
    }
    p = next;
  }
  for (std::uint32_t p = old_pages; p != 0;) {
    std::uint32_t next = hdr(p)->next;
    list_unlink(old_pages, old_count, p);
    if (qualifies(p)) {
      list_push_front(new_old, new_old_count, p);
      set_marks(p);
    } else {
      list_push_back(pages, page_count, p);
    }
    p = next;
  }
  old_pages = new_old;
  old_count = new_old_count;
  nomark_age = age;
  for (std::uint32_t p = large_pages; p != 0; p = hdr(p)->next)
    if (qualifies(p)) set_marks(p);
  if (fast) return;
  for (std::uint32_t p = old_pages; p != 0; p = hdr(p)->next) trace_page(p);
  for (std::uint32_t p = large_pages; p != 0; p = hdr(p)->next)
    if (qualifies(p)) trace_page(p);
}

// ---- adjust and release ----------------------------------------------------

// Merges each run of adjacent free blocks into one; a run that ends at the
// used end gives its room back to the page instead.
void MixedKind::merge_free_blocks(std::uint32_t page) {
  MixedPageHeader* h = mixed_page(page);
  for (std::uint32_t b = mixed_next_block(page, 0); b != 0; b = mixed_next_block(page, b)) {
    if (!block_free(b)) continue;
    std::uint32_t end = b + block_bytes(b);
    while (end < page + h->used_end && block_free(end)) end += block_bytes(end);
    if (end == page + h->used_end) {
      h->used_end = static_cast<std::uint16_t>(b - page);
      return;
    }
    mixed_block_size(b) = static_cast<std::uint16_t>((end - b) | MIXED_FREE_BIT);
  }
}

std::int32_t MixedKind::destroy_list(std::uint32_t& head, std::int32_t& count) {
  std::int32_t released = 0;
  while (head != 0) {
    std::uint32_t p = head;
    released += mixed_page(p)->capacity / PAGE_SIZE;
    list_unlink(head, count, p);
    destroy_page(p);
  }
  return released;
}

std::int32_t MixedKind::adjust() {
  std::uint32_t roomiest = 0;
  std::int32_t most_room = -1;
  for (std::uint32_t p = pages; p != 0;) {
    std::uint32_t next = hdr(p)->next;
    if (hdr(p)->ucnt == 0) {
      list_unlink(pages, page_count, p);
      list_push_front(empty_pages, empty_count, p);
    } else {
      merge_free_blocks(p);
      std::int32_t room = mixed_page(p)->capacity - mixed_page(p)->used_end;
      if (room > most_room) {
        most_room = room;
        roomiest = p;
      }
    }
    p = next;
  }
  if (roomiest != 0 && roomiest != pages) {
    list_unlink(pages, page_count, roomiest);
    list_push_front(pages, page_count, roomiest);
  }
  std::int32_t released = 0;
  for (std::uint32_t p = large_pages; p != 0;) {
    std::uint32_t next = hdr(p)->next;
    if (hdr(p)->ucnt == 0) {
      released += mixed_page(p)->capacity / PAGE_SIZE;
      list_unlink(large_pages, large_count, p);
      destroy_page(p);
    }
    p = next;
  }
  released += destroy_list(empty_pages, empty_count);
  return -released;
}

void MixedKind::preallocate(std::int32_t size) {
  if (empty_pages != 0) return;
  if (pages != 0 && mixed_page(pages)->capacity - mixed_page(pages)->used_end >= size) return;
  if (std::uint32_t p = new_run(PAGE_SIZE)) list_push_front(empty_pages, empty_count, p);
}

void MixedKind::release_empty() { destroy_list(empty_pages, empty_count); }

// ---- statistics --------------------------------------------------------------

std::int64_t MixedKind::total() {
  std::int64_t bytes = std::int64_t{PAGE_ROOM} * (page_count + empty_count);
  for (std::uint32_t p = large_pages; p != 0; p = hdr(p)->next)
    bytes += mixed_page(p)->capacity - MIXED_BLOCKS_AT;
  return bytes;
}

std::int64_t MixedKind::used_count() {
  std::int64_t bytes = 0;
  for (std::uint32_t* list : {&pages, &large_pages})
    for (std::uint32_t p = *list; p != 0; p = hdr(p)->next) bytes += mixed_page(p)->used_end - MIXED_BLOCKS_AT;
  return bytes;
}

std::int64_t MixedKind::free() {
  std::int64_t bytes = std::int64_t{PAGE_ROOM} * empty_count;
  if (pages != 0) bytes += mixed_page(pages)->capacity - mixed_page(pages)->used_end;
  return bytes;
}

// ---- the kinds of the system -------------------------------------------------

MixedKind lisp_mixed("DML mixed types", MAGIC_DMXL, POLICY_EXPAND_GC, sizeof(MixedBlockHeader));

// The general-purpose size classes.  No allocation of the system goes
// through them; they exist for the statistics and for native extensions.
namespace {

UserFixedPool dmxm_8(8, "dmxm.8");
UserFixedPool dmxm_12(12, "dmxm.12");
UserFixedPool dmxm_16(16, "dmxm.16");
UserFixedPool dmxm_20(20, "dmxm.20");
UserFixedPool dmxm_24(24, "dmxm.24");
UserFixedPool dmxm_28(28, "dmxm.28");
UserFixedPool dmxm_32(32, "dmxm.32");
UserFixedPool dmxm_36(36, "dmxm.36");
UserFixedPool dmxm_40(40, "dmxm.40");
UserFixedPool dmxm_44(44, "dmxm.44");
UserFixedPool dmxm_48(48, "dmxm.48");
UserFixedPool dmxm_52(52, "dmxm.52");
UserFixedPool dmxm_60(60, "dmxm.60");

// Index (s - 1) / 4 for a request of s bytes; there is no 56-byte class.
UserFixedPool* const size_classes[] = {
    &dmxm_8,  &dmxm_8,  &dmxm_12, &dmxm_16, &dmxm_20, &dmxm_24, &dmxm_28, &dmxm_32,
    &dmxm_36, &dmxm_40, &dmxm_44, &dmxm_48, &dmxm_52, &dmxm_60, &dmxm_60,
};

}  // namespace

MixedKind user_mixed("dmxm.large", MAGIC_DMXU, POLICY_GC_BAN, 4);

UserFixedPool* size_class(std::size_t bytes) {
  if (bytes < 1 || bytes > 60) return nullptr;
  return size_classes[(bytes - 1) / 4];
}

namespace {

// The general-purpose allocator signals when it runs out and grows before
// it collects.
void configure_size_classes() {
  for (UserFixedPool* p : size_classes) {
    p->error_on_exhaustion = 1;
    p->policy = POLICY_EXPAND_GC;
  }
  user_mixed.error_on_exhaustion = 1;
  user_mixed.policy = POLICY_EXPAND_GC;
}
INIT_HOOK(-31767, configure_size_classes);

}  // namespace
