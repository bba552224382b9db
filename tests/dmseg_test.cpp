// Segment areas and the "::new" byte allocator: segment placement and
// sizes, first-fit search, freeing and the free-segment cache,
// reallocation, and the reports for addresses outside every segment.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "kern/dm/dmnew.h"
#include "kern/dm/dmseg.h"
#include "kern/src/cage.h"
#include "tests/kernel_test.h"
#include "tests/testhost.h"

namespace {

// A process allocator that places its blocks on purpose: on a 1 KB boundary,
// or 16 bytes past one as a malloc block usually is.
struct PlacedBlocks {
  static inline bool aligned = false;
  static inline std::map<std::uint32_t, std::uint32_t> raw_of;  // placed block -> cage block

  static std::uint32_t alloc(std::size_t n) {
    std::uint32_t raw = cage::alloc_block(n + 2048);
    if (!raw) return 0;
    std::uint32_t b = ((raw + 1023) & ~1023u) + (aligned ? 0 : 16);
    raw_of[b] = raw;
    return b;
  }
  static void free(std::uint32_t b) {
    cage::free_block(raw_of.at(b));
    raw_of.erase(b);
  }
};
const BlockSource placed = {PlacedBlocks::alloc, PlacedBlocks::free};

SegmentDescriptor* head_of(const SegmentArea& a) { return cage::at<SegmentDescriptor>(a.segments); }

// Every test area starts empty on placed blocks and must end empty.
class SegmentAreaTest : public ::testing::Test {
 protected:
  void SetUp() override { PlacedBlocks::aligned = false; }
  void TearDown() override {
    EXPECT_EQ(area.segment_count(), 0);
    EXPECT_TRUE(PlacedBlocks::raw_of.empty());
  }
  SegmentArea area{"test area", 1024, &placed};
};

// Puts a recognisable byte pattern on n pages from p.
void fill(std::uint32_t p, std::uint32_t n, std::uint8_t seed) {
  for (std::uint32_t i = 0; i < n * 1024; ++i) cage::ptr(p)[i] = static_cast<std::uint8_t>(seed + i * 7);
}
bool holds(std::uint32_t p, std::uint32_t n, std::uint8_t seed) {
  for (std::uint32_t i = 0; i < n * 1024; ++i)
    if (cage::ptr(p)[i] != static_cast<std::uint8_t>(seed + i * 7)) return false;
  return true;
}

}  // namespace

// ---- placement -----------------------------------------------------------------

TEST_F(SegmentAreaTest, UnalignedBlockGives31PagesAndKeepsItsDescriptor) {
  int new_pages = new_area.pages_used();
  std::size_t got = 0;
  std::uint32_t p = area.allocate(1, &got);
  ASSERT_NE(p, 0u);
  EXPECT_EQ(p % 1024, 0u);
  EXPECT_EQ(got, 1024u);
  SegmentDescriptor* s = head_of(area);
  EXPECT_EQ(s->pnum, 31u);
  EXPECT_EQ(s->size, SEGMENT_SIZE);
  EXPECT_EQ(s->inside, 1);
  EXPECT_EQ(area.segments, s->block);  // in the gap before the first page
  EXPECT_EQ(new_area.pages_used(), new_pages);
  area.free(p);
}

TEST_F(SegmentAreaTest, AlignedBlockGives32PagesAndItsDescriptorGoesToNew) {
  PlacedBlocks::aligned = true;
  int new_pages = new_area.pages_used();
  std::uint32_t p = area.allocate(1024);
  SegmentDescriptor* s = head_of(area);
  EXPECT_EQ(s->pnum, 32u);
  EXPECT_EQ(s->first, s->block);
  EXPECT_EQ(s->inside, 0);
  EXPECT_EQ(new_area.pages_used(), new_pages + 2);  // 25 + 32 bytes in 32-byte pages
  area.free(p);
  EXPECT_EQ(new_area.pages_used(), new_pages);
}

// The "::new" area cannot take its own descriptor: on an aligned block it
// goes to the start of the block, in front of the first page, and the
// block grows by 1 KB while the pages left behind it are too few.
TEST(SegmentArea, NewAreaOnAlignedBlockPutsDescriptorAtStart) {
  struct PlacedNewArea {  // "::new" takes its next segment from placed blocks
    PlacedNewArea() {
      PlacedBlocks::aligned = true;
      new_area.source = &placed;
    }
    ~PlacedNewArea() {
      new_area.source = &process_allocator;
      PlacedBlocks::aligned = false;
    }
  } scope;
  std::uint32_t head = new_area.segments;
  std::uint32_t p = new_area.allocate(40000);  // 1250 pages: more than any 32 KB segment holds
  ASSERT_NE(new_area.segments, head);
  SegmentDescriptor* s = head_of(new_area);
  EXPECT_EQ(s->inside, 1);
  EXPECT_EQ(new_area.segments, s->block);
  EXPECT_EQ(s->size, 41984u);              // 40960 leaves only 1239 pages
  EXPECT_EQ(s->first, s->block + 1344u);  // 25 + 1312 bytes, rounded up to 32
  EXPECT_EQ(s->pnum, 1270u);
  EXPECT_EQ(p, s->first);
  new_area.free(p);
  EXPECT_EQ(new_area.segments, head);
  EXPECT_TRUE(PlacedBlocks::raw_of.empty());
}

// Above 32 KB the segment is sized to the request rounded up to 1 KB, and
// grows by 1 KB while the pages do not fit the block.
TEST_F(SegmentAreaTest, LargeRequestMakesSegmentOfItsSize) {
  struct Case {
    bool aligned;
    std::size_t request;
    std::uint32_t size, pnum;
  } cases[] = {
      {true, 40 * 1024, 40960, 40},
      {true, 40000, 40960, 40},
      {false, 40 * 1024, 41984, 40},  // 1008 bytes lost in front of the first page
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    PlacedBlocks::aligned = c.aligned;
    std::size_t got = 0;
    std::uint32_t p = area.allocate(c.request, &got);
    ASSERT_NE(p, 0u);
    EXPECT_EQ(got, 40u * 1024);
    EXPECT_EQ(head_of(area)->size, c.size);
    EXPECT_EQ(head_of(area)->pnum, c.pnum);
    EXPECT_EQ(area.run_pages(p), 40u);
    area.free(p);
  }
}

TEST_F(SegmentAreaTest, RequestsBeyond32767PagesFail) {
  SegmentArea granules("test granules", 32, &placed);
  std::size_t got = 1;
  EXPECT_EQ(granules.allocate(32767u * 32 + 1, &got), 0u);
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(granules.segment_count(), 0);
}

// ---- allocation and freeing ----------------------------------------------------

TEST_F(SegmentAreaTest, BumpRecedesWhenTheHeadsLastPageIsFreed) {
  std::uint32_t a = area.allocate(1024), b = area.allocate(1024), c = area.allocate(2048);
  EXPECT_EQ(b, a + 1024);
  EXPECT_EQ(c, b + 1024);
  EXPECT_EQ(area.run_pages(c), 2u);
  EXPECT_EQ(area.run_pages(c + 1024), 0u);  // a following page starts nothing
  area.free(c);
  EXPECT_EQ(area.bump, 2);
  EXPECT_EQ(area.allocate(1024), c);
  area.free(c);
  area.free(b);
  area.free(a);
}

// Segments behind the head are searched first fit: the first run that is
// long enough wins even when a later one fits exactly.  The head's own
// holes are not searched.
TEST_F(SegmentAreaTest, FirstFitSearchOfTheOtherSegments) {
  std::uint32_t old[31], head[31];
  for (std::uint32_t& p : old) p = area.allocate(1024);
  for (std::uint32_t& p : head) p = area.allocate(1024);  // a second segment, full
  ASSERT_EQ(area.segment_count(), 2);
  for (int i : {3, 4, 5, 10, 11}) area.free(old[i]);
  EXPECT_EQ(area.pages_free(), 5);
  EXPECT_EQ(area.longest_free_run(), 3);

  EXPECT_EQ(area.allocate(2048), old[3]);
  EXPECT_EQ(area.allocate(2048), old[10]);
  EXPECT_EQ(area.segment_count(), 2);

  area.free(head[5]);  // a hole in the head
  EXPECT_EQ(area.allocate(1024), old[5]);
  std::uint32_t fresh = area.allocate(1024);
  EXPECT_EQ(area.segment_count(), 3);
  EXPECT_EQ(fresh, head_of(area)->first);

  area.free(fresh);
  for (int i = 0; i < 31; ++i) {
    if (i != 4 && i != 11) area.free(old[i]);
    if (i != 5) area.free(head[i]);
  }
}

TEST_F(SegmentAreaTest, FreeingTheLastPageReturnsTheSegment) {
  std::uint32_t a = area.allocate(1024), b = area.allocate(1024);
  area.free(a);
  EXPECT_EQ(area.segment_count(), 1);
  area.free(a);  // already free: counts nothing
  EXPECT_EQ(area.pages_used(), 1);
  area.free(b);
  EXPECT_EQ(area.segment_count(), 0);
  EXPECT_EQ(area.bump, 0);
}

// Released 32 KB blocks of the process allocator are kept, three at most;
// a fourth goes back to the allocator.
TEST(SegmentArea, FreeSegmentCacheKeepsThreeBlocks) {
  SegmentArea a("test cache", 1024);
  std::uint32_t runs[4];
  for (std::uint32_t& r : runs) r = a.allocate(31 * 1024);  // one segment each, the cache drained
  ASSERT_EQ(a.segment_count(), 4);
  EXPECT_EQ(free_segment_cache_size(), 0);
  for (int i = 0; i < 3; ++i) {
    a.free(runs[i]);
    EXPECT_EQ(free_segment_cache_size(), i + 1);
  }
  std::size_t before = cage::bytes_in_use();
  a.free(runs[3]);
  EXPECT_EQ(free_segment_cache_size(), 3);
  EXPECT_GE(before - cage::bytes_in_use(), SEGMENT_SIZE);
  EXPECT_EQ(a.segment_count(), 0);
  // A new segment takes a cached block.
  std::uint32_t p = a.allocate(1024);
  EXPECT_EQ(free_segment_cache_size(), 2);
  a.free(p);
}

TEST_F(SegmentAreaTest, FreeOutsideEverySegmentIsReportedOnThePrompt) {
  std::uint32_t p = area.allocate(1024);
  testhost::clear();
  area.free(p + 64 * 1024);
  EXPECT_EQ(testhost::prompt_output(), "Attempt to free page outside segment: test area\n");
  EXPECT_EQ(area.pages_used(), 1);
  area.free(p);
}

// ---- reallocation ----------------------------------------------------------------

TEST_F(SegmentAreaTest, ReallocateGrowsAndShrinksInPlace) {
  std::uint32_t p = area.allocate(2048);
  fill(p, 2, 1);
  std::size_t got = 0;
  EXPECT_EQ(area.reallocate(p, 4 * 1024, &got), p);
  EXPECT_EQ(got, 4096u);
  EXPECT_EQ(area.run_pages(p), 4u);
  EXPECT_TRUE(holds(p, 2, 1));
  EXPECT_EQ(area.reallocate(p, 1000, &got), p);
  EXPECT_EQ(got, 1024u);
  EXPECT_EQ(area.pages_used(), 1);
  EXPECT_EQ(area.bump, 1);  // the head's bump follows its map
  EXPECT_EQ(area.reallocate(p, 1024), p);
  area.free(p);
}

TEST_F(SegmentAreaTest, ReallocateMovesDownIntoTheFreePagesBefore) {
  std::uint32_t a = area.allocate(1024), b = area.allocate(2048), c = area.allocate(1024);
  fill(b, 2, 9);
  area.free(a);
  std::uint32_t q = area.reallocate(b, 3 * 1024);
  EXPECT_EQ(q, a);
  EXPECT_EQ(area.run_pages(q), 3u);
  EXPECT_TRUE(holds(q, 2, 9));
  EXPECT_EQ(area.pages_used(), 4);
  area.free(q);
  area.free(c);
}

TEST_F(SegmentAreaTest, ReallocateMovesElsewhereWhenNothingAroundFits) {
  std::uint32_t a = area.allocate(1024), b = area.allocate(2048), c = area.allocate(1024);
  fill(b, 2, 5);
  std::uint32_t q = area.reallocate(b, 4 * 1024);
  EXPECT_EQ(q, c + 1024);
  EXPECT_TRUE(holds(q, 2, 5));
  EXPECT_EQ(area.run_pages(b), 0u);
  EXPECT_EQ(area.pages_used(), 6);
  // Three free pages before, 23 after: 31 pages need a new segment.
  area.free(c);
  fill(q, 4, 3);
  std::uint32_t r = area.reallocate(q, 31 * 1024);
  EXPECT_EQ(area.segment_count(), 2);
  EXPECT_EQ(r, head_of(area)->first);
  EXPECT_TRUE(holds(r, 4, 3));
  area.free(a);  // the old segment empties and goes
  EXPECT_EQ(area.segment_count(), 1);
  // With one free page more in front, the run moves down to page 0.
  std::uint32_t x = area.allocate(1024), y = area.allocate(4 * 1024);
  area.free(x);
  fill(y, 4, 4);
  area.free(r);
  EXPECT_EQ(area.reallocate(y, 31 * 1024), x);
  EXPECT_TRUE(holds(x, 4, 4));
  area.free(x);
}

TEST_F(SegmentAreaTest, ReallocateEdgeCases) {
  std::uint32_t p = area.reallocate(0, 3000);  // null allocates
  EXPECT_EQ(area.run_pages(p), 3u);
  testhost::clear();
  std::size_t got = 1;
  EXPECT_EQ(area.reallocate(p + 64 * 1024, 1024, &got), 0u);
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(testhost::prompt_output(), "Attempt to realloc page outside segment: test area\n");
  EXPECT_LISP_ERROR(area.reallocate(p + 8, 1024),
                    "Assert failed in file KERN\\DM\\DMSEG, line 464:\r\np == _page_beg(p)\r\n");
  area.free(p);
}

// ---- construction ----------------------------------------------------------------

TEST(SegmentArea, ConstructorChecksArePendingUntilRaised) {
  struct Case {
    std::uint16_t psz;
    const char* message;
  } cases[] = {
      {3, "Assert failed in file KERN\\DM\\DMSEG, line 176:\r\n(psz-1) == ((psz^(psz-1))>>1)\r\n"},
      {16384, "Assert failed in file KERN\\DM\\DMSEG, line 173:\r\nsegsize > long(psz) + psz\r\n"},
  };
  for (const Case& c : cases) {
    SegmentArea bad("test bad", c.psz);
    EXPECT_EQ(SegmentArea::first(), &bad);
    EXPECT_LISP_ERROR(raise_deferred_assert_failure(), c.message);
  }
  EXPECT_NE(std::string(SegmentArea::first()->name), "test bad");
}

TEST(SegmentArea, TheSystemAreas) {
  struct Case {
    SegmentArea* area;
    const char* name;
    std::uint16_t psz;
  } cases[] = {
      {&dmxx_area, "DMxx memory", 1024}, {&cons_area, "CONS memory", 1024},     {&dmstr_area, "DM Str", 1024},
      {&stacks_area, "lisp stacks", 512}, {&bytecode_area, "bytecode area", 256}, {&new_area, "::new", 32},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(c.area->name, c.name);
    EXPECT_EQ(c.area->psz, c.psz);
    EXPECT_EQ(c.area->mask, -static_cast<std::int32_t>(c.psz));
    bool listed = false;
    for (SegmentArea* a = SegmentArea::first(); a; a = a->next) listed |= a == c.area;
    EXPECT_TRUE(listed) << c.name;
  }
}

// ---- the "::new" byte allocator --------------------------------------------------

TEST(NewBytes, WholeGranulesThatKeepTheirContents) {
  std::uint32_t a = new_bytes(1), b = new_bytes(100);
  EXPECT_EQ(a % 32, 0u);
  EXPECT_EQ(new_area.run_pages(a), 1u);
  EXPECT_EQ(new_area.run_pages(b), 4u);
  std::memcpy(cage::ptr(b), "granule text", 13);
  std::uint32_t c = resize_bytes(b, 4000);
  EXPECT_EQ(new_area.run_pages(c), 125u);
  EXPECT_STREQ(reinterpret_cast<char*>(cage::ptr(c)), "granule text");
  free_bytes(a);
  free_bytes(c);
  free_bytes(0);  // nothing
  EXPECT_EQ(new_area.run_pages(c), 0u);
}

TEST(NewBytes, NoMemory) {
  EXPECT_EQ(try_new_bytes(32767u * 32 + 1), 0u);
  EXPECT_LISP_ERROR(new_bytes(32767u * 32 + 1), "no memory for ::new");
  std::uint32_t b = new_bytes(64);
  EXPECT_LISP_ERROR(resize_bytes(b, 32767u * 32 + 1), "no memory for ::new");
  EXPECT_EQ(new_area.run_pages(b), 2u);  // a failed resize leaves the block
  free_bytes(b);
}
