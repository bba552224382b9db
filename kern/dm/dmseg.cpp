// Segment areas: page sources that take segments (32 KB or more) from the
// process allocator and cut them into pages of one power-of-two size.
//
// Each segment has a descriptor with one map byte per page.  Allocation
// bumps through the head segment; the other segments are searched first
// fit; only when both fail is a new segment made, which becomes the head.
// A segment whose last page is freed goes back to the allocator, or into a
// small cache of 32 KB blocks so that a program that grows and shrinks does
// not return to the allocator each time.
#include "dmseg.h"

#include <algorithm>
#include <cstring>

#include "../src/cage.h"
#include "../src/err.h"
#include "gc.h"

namespace {

constexpr const char* DMSEG = "KERN\\DM\\DMSEG";
constexpr std::uint32_t MAX_RUN_PAGES = 32767;  // a larger request fails
constexpr std::uint32_t SEGMENT_GROWTH = 1024;  // a block too small for its pages grows by this
constexpr std::uint32_t MAX_SEGMENT_PAGES = 32767;  // the bump is 16 bits

SegmentArea* area_list = nullptr;

std::uint32_t process_alloc(std::size_t n) { return cage::alloc_block(n); }
void process_free(std::uint32_t block) { cage::free_block(block); }

// ---- free-segment cache ----------------------------------------------------

constexpr int SEGMENT_CACHE_MAX = 3;
std::uint32_t segment_cache[SEGMENT_CACHE_MAX] = {};
int segment_cache_count = 0;

std::uint32_t cache_take() { return segment_cache_count ? segment_cache[--segment_cache_count] : 0; }
bool cache_keep(std::uint32_t block) {
  if (segment_cache_count == SEGMENT_CACHE_MAX) return false;
  segment_cache[segment_cache_count++] = block;
  return true;
}

// ---- descriptors -------------------------------------------------------------

SegmentDescriptor* descriptor(std::uint32_t off) { return off ? cage::at<SegmentDescriptor>(off) : nullptr; }
SegmentDescriptor* next_of(const SegmentDescriptor* s) { return descriptor(s->next); }
// The map is addressed as bytes behind the fixed fields: it is pnum long,
// not the one element its declaration shows.
std::uint8_t* map_of(const SegmentDescriptor* s) { return cage::ptr(cage::off(s) + SEGDESC_HEAD); }

std::uint32_t round_up(std::uint64_t v, std::uint32_t to) {
  return static_cast<std::uint32_t>((v + to - 1) / to * to);
}

// Pages from index i on that are free (stops at the first page in use).
std::uint32_t free_pages_after(const SegmentDescriptor* s, std::uint32_t i) {
  const std::uint8_t* m = map_of(s);
  std::uint32_t k = i;
  while (k < s->pnum && m[k] == 0) ++k;
  return k - i;
}

// Free pages right in front of index i.
std::uint32_t free_pages_before(const SegmentDescriptor* s, std::uint32_t i) {
  const std::uint8_t* m = map_of(s);
  std::uint32_t k = i;
  while (k > 0 && m[k - 1] == 0) --k;
  return i - k;
}

// Length of the allocation that starts at index i (0 when none starts there).
std::uint32_t run_length(const SegmentDescriptor* s, std::uint32_t i) {
  const std::uint8_t* m = map_of(s);
  if (m[i] != MAP_FIRST) return 0;
  std::uint32_t k = i + 1;
  while (k < s->pnum && m[k] == MAP_CONT) ++k;
  return k - i;
}

void mark_run(SegmentDescriptor* s, std::uint32_t i, std::uint32_t np) {
  std::uint8_t* m = map_of(s);
  m[i] = MAP_FIRST;
  std::memset(m + i + 1, MAP_CONT, np - 1);
  s->used += np;
}

void clear_pages(SegmentDescriptor* s, std::uint32_t i, std::uint32_t n) {
  std::memset(map_of(s) + i, 0, n);
  s->used -= n;
}

// Clears the page at i and every following page that continues its run;
// answers how many were in use.  A page already free counts nothing, so a
// second free of the same page cannot drive the used count below zero.
std::uint32_t clear_run(SegmentDescriptor* s, std::uint32_t i) {
  std::uint8_t* m = map_of(s);
  if (m[i] == 0) return 0;
  std::uint32_t k = i + 1;
  while (k < s->pnum && (m[k] & 0x10)) ++k;
  clear_pages(s, i, k - i);
  return k - i;
}

// First fit inside one segment, giving up as soon as the free pages not
// yet passed cannot hold the request.
bool find_run(const SegmentDescriptor* s, std::uint32_t np, std::uint32_t& start) {
  const std::uint8_t* m = map_of(s);
  std::uint32_t free_ahead = s->pnum - s->used, run = 0;
  for (std::uint32_t i = 0; i < s->pnum; ++i) {
    if (m[i] == 0) {
      --free_ahead;
      if (++run == np) {
        start = i + 1 - np;
        return true;
      }
    } else {
      run = 0;
      if (free_ahead < np) return false;
    }
  }
  return false;
}

std::uint32_t longest_zero_run(const SegmentDescriptor* s) {
  const std::uint8_t* m = map_of(s);
  std::uint32_t best = 0, run = 0;
  for (std::uint32_t i = 0; i < s->pnum; ++i) {
    run = m[i] == 0 ? run + 1 : 0;
    best = std::max(best, run);
  }
  return best;
}

void report_outside(const char* what, const char* area) {
  host_prompt(what);
  host_prompt(area);
  host_prompt("\n");
}

}  // namespace

const BlockSource process_allocator = {process_alloc, process_free};

int free_segment_cache_size() { return segment_cache_count; }

// ---- the area ----------------------------------------------------------------

SegmentArea::SegmentArea(const char* name, std::uint16_t psz, const BlockSource* source, AreaHolds holds)
    : name(name), psz(psz), mask(-static_cast<std::int32_t>(psz)), next(area_list), source(source), holds(holds) {
  // Static initialisation cannot signal: the link pass raises these.
  if (!(2 * long(psz) <= 32766)) defer_assert_failure("segsize > long(psz) + psz", DMSEG, 173);
  if (!((psz - 1) == ((psz ^ (psz - 1)) >> 1))) defer_assert_failure("(psz-1) == ((psz^(psz-1))>>1)", DMSEG, 176);
  area_list = this;
}

SegmentArea::~SegmentArea() {
  for (SegmentArea** a = &area_list; *a; a = &(*a)->next)
    if (*a == this) {
      *a = next;
      return;
    }
}

SegmentArea* SegmentArea::first() { return area_list; }

// Pages for a request of size bytes; 0 when the request is too large.
std::uint32_t SegmentArea::pages_for(std::size_t size) const {
  std::size_t np = size <= psz ? 1 : size / psz + (size % psz != 0);
  return np > MAX_RUN_PAGES ? 0 : static_cast<std::uint32_t>(np);
}

std::uint32_t SegmentArea::page_at(const SegmentDescriptor* s, std::uint32_t i) const { return s->first + i * psz; }

std::uint32_t SegmentArea::allocate(std::size_t size, std::size_t* out_size) {
  std::uint32_t np = pages_for(size);
  std::uint32_t p = np ? take_pages(np, size) : 0;
  if (out_size) *out_size = p ? std::size_t(np) * psz : 0;
  return p;
}

std::uint32_t SegmentArea::take_pages(std::uint32_t np, std::size_t size) {
  SegmentDescriptor* s = descriptor(segments);
  std::uint32_t start = 0;
  if (s && s->pnum - static_cast<std::uint32_t>(bump) >= np) {
    start = static_cast<std::uint32_t>(bump);
    bump = static_cast<std::int16_t>(bump + np);
  } else if (!(s = first_fit(np, start))) {
    if (!new_segment(size)) return 0;
    s = descriptor(segments);
    if (!(s->pnum >= np)) assert_failed("head->pnum >= np", DMSEG, 446);
    bump = static_cast<std::int16_t>(np);
  }
  mark_run(s, start, np);
  count_taken(np);
  return page_at(s, start);
}

void SegmentArea::count_taken(std::uint32_t pages) const {
  if (holds == AreaHolds::Bodies) gc_count_body_bytes(std::uint64_t(pages) * psz, name);
}

// The segments behind the head, in list order; the head's holes are reused
// only once another segment has become the head.
SegmentDescriptor* SegmentArea::first_fit(std::uint32_t np, std::uint32_t& start) const {
  SegmentDescriptor* head = descriptor(segments);
  for (SegmentDescriptor* s = head ? next_of(head) : nullptr; s; s = next_of(s))
    if (s->pnum - s->used >= np && find_run(s, np, start)) return s;
  return nullptr;
}

std::uint32_t SegmentArea::new_segment(std::size_t size) {
  std::uint32_t np = pages_for(size);
  std::uint32_t bsize = size <= SEGMENT_SIZE ? SEGMENT_SIZE : round_up(size, 1024);
  std::uint32_t block = bsize == SEGMENT_SIZE && source == &process_allocator ? cache_take() : 0;
  if (!block) block = source->alloc(bsize);
  for (;;) {
    if (!block) return 0;
    std::uint32_t first = round_up(block, psz);
    std::uint32_t n = pages_between(first, block + std::uint64_t(bsize));
    if (n >= np) {
      Placement d = place_descriptor(block, bsize, first, n);
      if (n >= np) return fill_segment(d, block, bsize, first, n);
    }
    // The pages do not fit: try again with a larger block.
    source->free(block);
    bsize += SEGMENT_GROWTH;
    block = source->alloc(bsize);
  }
}

std::uint32_t SegmentArea::pages_between(std::uint32_t first, std::uint64_t end) const {
  std::uint64_t n = end > first ? (end - first) / psz : 0;
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(n, MAX_SEGMENT_PAGES));
}

// Where the descriptor of 25 + n bytes goes: the gap before the first page,
// the gap after the last, the "::new" area, or else the start of the block,
// which moves the first page behind it and may leave fewer pages (n is
// updated; the caller checks it again).
SegmentArea::Placement SegmentArea::place_descriptor(std::uint32_t block, std::uint32_t bsize,
                                                     std::uint32_t& first, std::uint32_t& n) {
  std::uint32_t dsz = static_cast<std::uint32_t>(SEGDESC_HEAD) + n;
  std::uint64_t pages_end = first + std::uint64_t(n) * psz, block_end = block + std::uint64_t(bsize);
  if (first - block >= dsz) return {block, 1};
  if (block_end - pages_end >= dsz) return {static_cast<std::uint32_t>(pages_end), 1};
  if (this != &new_area)
    if (std::uint32_t d = new_area.allocate(dsz)) return {d, 0};
  first = round_up(block + std::uint64_t(dsz), psz);
  n = pages_between(first, block_end);
  return {block, 1};
}

std::uint32_t SegmentArea::fill_segment(Placement d, std::uint32_t block, std::uint32_t bsize,
                                        std::uint32_t first, std::uint32_t n) {
  SegmentDescriptor* s = descriptor(d.desc);
  s->first = first;
  s->block = block;
  s->next = segments;
  s->size = bsize;
  s->pnum = n;
  s->used = 0;
  s->inside = d.inside;
  std::memset(map_of(s), 0, n);
  segments = d.desc;
  bump = 0;
  return d.desc;
}

SegmentDescriptor* SegmentArea::segment_holding(std::uint32_t p, SegmentDescriptor** prev) const {
  SegmentDescriptor* before = nullptr;
  for (SegmentDescriptor* s = descriptor(segments); s; before = s, s = next_of(s))
    if (p >= s->first && p < s->first + std::uint64_t(s->pnum) * psz) {
      if (prev) *prev = before;
      return s;
    }
  return nullptr;
}

void SegmentArea::free(std::uint32_t p) {
  SegmentDescriptor* prev = nullptr;
  SegmentDescriptor* s = segment_holding(p, &prev);
  if (!s) {
    report_outside("Attempt to free page outside segment: ", name);
    return;
  }
  if (clear_run(s, (p - s->first) / psz) == 0) return;
  if (s->used == 0) {
    release_segment(s, prev);
  } else if (cage::off(s) == segments) {
    recompute_bump();
  }
}

void SegmentArea::release_segment(SegmentDescriptor* s, SegmentDescriptor* prev) {
  std::uint32_t desc = cage::off(s), block = s->block, size = s->size;
  bool inside = s->inside != 0;
  if (prev) {
    prev->next = s->next;
  } else {
    segments = s->next;
    recompute_bump();
  }
  // The descriptor may lie inside the block: everything is read by now.
  if (!inside) new_area.free(desc);
  if (!(source == &process_allocator && size == SEGMENT_SIZE && cache_keep(block))) source->free(block);
}

// The head's bump: one past its last page in use (0 without a head).
void SegmentArea::recompute_bump() {
  SegmentDescriptor* head = descriptor(segments);
  std::uint32_t k = head ? head->pnum : 0;
  if (head) {
    const std::uint8_t* m = map_of(head);
    while (k > 0 && m[k - 1] == 0) --k;
  }
  bump = static_cast<std::int16_t>(k);
}

std::uint32_t SegmentArea::reallocate(std::uint32_t p, std::size_t size, std::size_t* out_size) {
  if (p == 0) return allocate(size, out_size);
  if (!(p == (p & static_cast<std::uint32_t>(mask)))) assert_failed("p == _page_beg(p)", DMSEG, 464);
  if (out_size) *out_size = 0;
  SegmentDescriptor* s = segment_holding(p, nullptr);
  if (!s) {
    report_outside("Attempt to realloc page outside segment: ", name);
    return 0;
  }
  std::uint32_t i = (p - s->first) / psz;
  std::uint32_t b = run_length(s, i), c = pages_for(size);
  if (b == 0 || c == 0) return 0;  // p starts no allocation, or the size is too large
  std::uint32_t q = resize_run(s, i, b, c, size);
  if (q && out_size) *out_size = std::size_t(c) * psz;
  return q;
}

// Resizes the run of b pages at index i of s to c pages.
std::uint32_t SegmentArea::resize_run(SegmentDescriptor* s, std::uint32_t i, std::uint32_t b, std::uint32_t c,
                                      std::size_t size) {
  std::uint32_t p = page_at(s, i);
  if (c == b) return p;
  bool head = cage::off(s) == segments;
  if (c < b) {
    clear_pages(s, i + c, b - c);
  } else if (std::uint32_t after = free_pages_after(s, i + b); after >= c - b) {
    std::memset(map_of(s) + i + b, MAP_CONT, c - b);
    s->used += c - b;
    count_taken(c - b);
  } else if (std::uint32_t before = free_pages_before(s, i); before > 0 && before + b + after >= c) {
    // Move down just as far as the pages behind the run cannot cover.
    std::uint32_t j = i - std::min(before, c - b);
    std::memmove(cage::ptr(page_at(s, j)), cage::ptr(p), std::size_t(b) * psz);
    clear_pages(s, i, b);
    mark_run(s, j, c);
    count_taken(c - b);
    p = page_at(s, j);
  } else {
    std::uint32_t q = allocate(size);
    if (!q) return 0;
    std::memcpy(cage::ptr(q), cage::ptr(p), std::size_t(b) * psz);
    free(p);  // may release the old segment
    return q;
  }
  if (head) recompute_bump();
  return p;
}

std::uint32_t SegmentArea::run_pages(std::uint32_t p) const {
  SegmentDescriptor* s = segment_holding(p, nullptr);
  return s ? run_length(s, (p - s->first) / psz) : 0;
}

// ---- statistics --------------------------------------------------------------

int SegmentArea::segment_count() const {
  int n = 0;
  for (SegmentDescriptor* s = descriptor(segments); s; s = next_of(s)) ++n;
  return n;
}

int SegmentArea::pages_used() const {
  int n = 0;
  for (SegmentDescriptor* s = descriptor(segments); s; s = next_of(s)) n += static_cast<int>(s->used);
  return n;
}

int SegmentArea::pages_free() const {
  int n = 0;
  for (SegmentDescriptor* s = descriptor(segments); s; s = next_of(s)) n += static_cast<int>(s->pnum - s->used);
  return n;
}

int SegmentArea::longest_free_run() const {
  std::uint32_t best = 0;
  for (SegmentDescriptor* s = descriptor(segments); s; s = next_of(s)) best = std::max(best, longest_zero_run(s));
  return static_cast<int>(best);
}

// ---- the areas of the system -------------------------------------------------

SegmentArea dmxx_area("DMxx memory", 1024);
SegmentArea cons_area("CONS memory", 1024);
SegmentArea dmstr_area("DM Str", 1024, &process_allocator, AreaHolds::Bodies);
SegmentArea stacks_area("lisp stacks", 512, &process_allocator, AreaHolds::Bodies);
SegmentArea bytecode_area("bytecode area", 256, &process_allocator, AreaHolds::Bodies);
SegmentArea new_area("::new", 32, &process_allocator, AreaHolds::Bodies);
