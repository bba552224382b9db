// Memory kinds and the fixed pools: page headers, refill under the three
// policies and exhaustion, the stress countdown, adjust (growth to the high
// mark, shrinking below the low mark), explicit frees and the no-mark age,
// the sweep, the age rule, and the start-up settings of the Lisp pools.
#include <gtest/gtest.h>

#include <vector>

#include "kern/dm/dm.h"
#include "kern/dm/dms.h"
#include "kern/dm/gc.h"
#include "kern/fns/lcons.h"
#include "kern/src/cage.h"
#include "kern/src/symbol.h"
#include "tests/kernel_test.h"

namespace {

// The test type: its free function keeps a node whose word 3 holds KEEP,
// and its mark function counts its calls.
constexpr std::uint32_t KEEP = 0x4b454550;
int free_calls = 0, mark_calls = 0;
int free_pool_test(LispObject o) {
  ++free_calls;
  return node_word(o, 3) == KEEP ? 0 : 1;
}
void mark_pool_test(LispObject o) {
  ++mark_calls;
  set_mark(o);
}
LispObject sym_pool_test = NIL;
TypeDescriptor& pool_test_type() {
  static TypeDescriptor t(&sym_pool_test, "pool-test", mark_pool_test, type_of_registered, nullptr, nullptr,
                          free_pool_test, 0);
  return t;
}

// The test areas take cage blocks outside the free-segment cache, and none
// at all while a DryArea lives.  (A limit on the cage would not do: the
// collection a refill runs may give cage memory back.)
bool areas_dry = false;
std::uint32_t cage_alloc(std::size_t n) { return areas_dry ? 0 : cage::alloc_block(n); }
void cage_free(std::uint32_t b) { cage::free_block(b); }
const BlockSource uncached = {cage_alloc, cage_free};
struct DryArea {
  DryArea() { areas_dry = true; }
  ~DryArea() { areas_dry = false; }
};

PageHeader* header(std::uint32_t page) { return cage::at<PageHeader>(page); }

class FixedPoolTest : public ::testing::Test {
 protected:
  FixedPoolTest() { pool.area = &area; }

  // A node the collector must not take: its type keeps it.
  LispObject take() {
    LispObject n = pool.alloc();
    node_word(n, 3) = KEEP;
    return n;
  }

  NoStress calm;
  SegmentArea area{"test pool area", 1024, &uncached};
  FixedPool pool{47, &pool_test_type(), 20, 70, true};  // 48 bytes, 20 nodes a page
};

}  // namespace

// ---- pages and refill ----------------------------------------------------------

TEST_F(FixedPoolTest, RefillBuildsAPageWhoseFirstNodeComesFirst) {
  EXPECT_STREQ(pool.name, "pool-test");
  EXPECT_EQ(pool.type_id, pool_test_type().type_id);
  EXPECT_EQ(pool.node_size, 48);
  EXPECT_EQ(pool.nodes_per_page, 20);
  LispObject a = take(), b = take();
  std::uint32_t page = page_beg(a);
  EXPECT_EQ(a, page + 36);
  EXPECT_EQ(b, page + 36 + 48);
  EXPECT_EQ(node_of(a)->gc, 0u);
  PageHeader* h = header(page);
  EXPECT_EQ(h->cls, fixed_page_class().handle);
  EXPECT_EQ(h->nd_tid, pool.type_id);
  EXPECT_EQ(h->nd_siz, 48);
  EXPECT_EQ(h->vftab, pool_test_type().handle);
  EXPECT_EQ(owner_of(page), &pool);
  EXPECT_EQ(h->gc_age, gc_count);
  EXPECT_EQ(h->ucnt, 2);
  EXPECT_EQ(h->magic, MAGIC_DMFL);
  EXPECT_EQ(*cage::at<std::uint32_t>(page + 32), 0u);
  EXPECT_EQ(pool.page_count, 1);
  EXPECT_EQ(pool.used, 2);
  EXPECT_EQ(pool.free_count, 18);
  EXPECT_EQ(lisp_type_id(a), pool.type_id);
  EXPECT_EQ(lisp_type_descriptor(a), &pool_test_type());
}

// Out of pages: policy 0 signals at once, the others collect first.
TEST_F(FixedPoolTest, ExhaustionUnderEachPolicy) {
  for (std::int16_t policy : {POLICY_GC_BAN, POLICY_EXPAND_GC, POLICY_GC_EXPAND}) {
    SCOPED_TRACE(policy);
    pool.policy = policy;
    pool.collections_caused = 0;
    DryArea dry;
    EXPECT_LISP_ERROR(pool.alloc(), "insufficient lisp fixed memory: pool-test");
    EXPECT_EQ(pool.collections_caused, policy == POLICY_GC_BAN ? 0 : 1);
    EXPECT_EQ(pool.page_count, 0);
  }
}

// With pages in the pool, policy 1 collects before it grows; policy -1
// grows while the area gives pages.
TEST_F(FixedPoolTest, FullPoolCollectsOrGrowsByPolicy) {
  struct Case {
    std::int16_t policy;
    int caused, pages;
  } cases[] = {{POLICY_GC_EXPAND, 1, 1}, {POLICY_EXPAND_GC, 0, 2}, {POLICY_GC_BAN, 0, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.policy);
    FixedPool p(48, &pool_test_type(), 20, 70, true);
    p.area = &area;
    p.policy = c.policy;
    node_word(p.alloc(), 3) = KEEP;
    for (int i = 1; i < 20; ++i) node_word(p.alloc(), 3) = 0;  // garbage
    LispObject n = p.alloc();
    EXPECT_EQ(p.collections_caused, c.caused);
    EXPECT_EQ(p.page_count, c.pages);
    if (c.caused) {
      EXPECT_EQ(p.used, 2);  // the kept node and n
    }
    node_word(n, 3) = KEEP;
  }
}

TEST_F(FixedPoolTest, StressCountdownCollectsBeforeTheFreeList) {
  take();
  gc_stress_interval = 3;
  gc_stress_countdown = 1;
  std::int32_t before = gc_count;
  take();
  EXPECT_EQ(gc_count, before + 1);
  EXPECT_EQ(gc_stress_countdown, 3);
  take();
  take();
  EXPECT_EQ(gc_count, before + 1);
  take();
  EXPECT_EQ(gc_count, before + 2);
  EXPECT_EQ(pool.collections_caused, 0);
  EXPECT_EQ(pool.page_count, 1);
}

TEST_F(FixedPoolTest, PreallocateStopsQuietlyWhenTheAreaIsDry) {
  pool.preallocate(50);
  EXPECT_EQ(pool.free_count, 60);
  DryArea dry;
  std::vector<std::uint32_t> rest;  // the segment's other pages
  while (area.pages_free() > 0) rest.push_back(area.allocate(1024));
  FixedPool p(48, &pool_test_type(), 20, 70, true);
  p.area = &area;
  p.preallocate(1000);
  EXPECT_EQ(p.free_count, 0);
  EXPECT_EQ(p.page_count, 0);
  for (std::uint32_t page : rest) area.free(page);
}

// ---- adjust ------------------------------------------------------------------------

// Usage is over the whole pool: 750 of 1000 nodes (75 %) grows by pages
// until the usage is at most 70 %, although 37 pages are full and 13 empty.
TEST_F(FixedPoolTest, AdjustGrowsUntilUsageIsAtMostTheHighMark) {
  pool.preallocate(1000);
  ASSERT_EQ(pool.page_count, 50);
  for (int i = 0; i < 750; ++i) take();
  EXPECT_EQ(pool.adjust(), 4);  // 750 / 1080 = 69.4 %
  EXPECT_EQ(pool.page_count, 54);
  EXPECT_EQ(pool.free_count, 330);
  EXPECT_EQ(pool.adjust(), 0);
}

TEST_F(FixedPoolTest, GrowthNeedsLowBelowHigh) {
  struct Case {
    std::int16_t low, high, added;
  } cases[] = {{20, 70, 1}, {90, 90, 0}, {95, 90, 0}, {-1, 90, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.low);
    FixedPool p(48, &pool_test_type(), c.low, c.high, true);
    p.area = &area;
    for (int i = 0; i < 20; ++i) node_word(p.alloc(), 3) = KEEP;  // 100 %
    EXPECT_EQ(p.adjust(), c.added);
  }
}

TEST_F(FixedPoolTest, AdjustReleasesEmptyPagesWhileBelowTheLowMark) {
  pool.low = 40;
  pool.high = 80;
  pool.preallocate(200);
  for (int i = 0; i < 20; ++i) take();  // one full page, nine empty
  EXPECT_EQ(pool.adjust(), -8);          // 20 / 40 = 50 % stops it
  EXPECT_EQ(pool.page_count, 2);
  EXPECT_EQ(pool.free_count, 20);
  EXPECT_EQ(area.pages_used(), 2);
  for (int i = 0; i < 20; ++i) take();  // the rebuilt free list holds them
  EXPECT_EQ(pool.page_count, 2);
  EXPECT_EQ(pool.adjust(), 1);  // full again: 40 / 60
}

// A pool of more pages than 16 bits count (35 MB here: one node a page)
// keeps its page count, and adjust answers every page it releases.
TEST_F(FixedPoolTest, PageCountsPastSixteenBits) {
  constexpr std::int32_t PAGES = 35000;
  FixedPool big(988, &pool_test_type(), 20, 70, true);
  big.area = &area;
  big.preallocate(PAGES);
  EXPECT_EQ(big.page_count, PAGES);
  EXPECT_EQ(big.total(), PAGES);
  EXPECT_EQ(big.adjust(), -PAGES);  // nothing in use: every page goes
  EXPECT_EQ(big.page_count, 0);
}

TEST(MemoryKind, UsagePercentRoundsUp) {
  struct Case {
    std::int32_t used, total;
    int percent;
  } cases[] = {{0, 0, 0},   {0, 10, 0},     {10, 0, 0},     {1, 3, 34},      {2, 3, 67},
               {1, 1, 100}, {750, 1000, 75}, {750, 1060, 71}, {750, 1080, 70}, {700, 1000, 70}};
  for (const Case& c : cases) EXPECT_EQ(usage_percent(c.used, c.total), c.percent) << c.used << "/" << c.total;
}

TEST(MemoryKind, ShrinkWantedNeedsAPagesWorthFree) {
  struct Case {
    std::int32_t free, used, page_nodes;
    std::int16_t low;
    bool wanted;
  } cases[] = {{19, 1, 20, 50, false}, {20, 1, 20, 50, true}, {20, 20, 20, 50, false},
               {20, 0, 20, 1, true},   {20, 0, 20, 0, false}, {0, 0, 0, 1, true}};
  for (const Case& c : cases)
    EXPECT_EQ(shrink_wanted(c.free, c.used, c.page_nodes, c.low), c.wanted) << c.free << " " << c.used;
}

TEST_F(FixedPoolTest, ReleaseEmptyKeepsOnlyPagesInUse) {
  pool.preallocate(60);
  LispObject n = take();
  pool.release_empty();
  EXPECT_EQ(pool.page_count, 1);
  EXPECT_EQ(pool.free_count, 19);
  EXPECT_EQ(area.pages_used(), 1);
  EXPECT_EQ(pool.free_head, n + 48);
  pool.release_empty();  // less than a page free: nothing
  EXPECT_EQ(pool.page_count, 1);
}

// ---- explicit free and sweep -------------------------------------------------------

// On a page older than the no-mark age a freed node is only marked free.
TEST_F(FixedPoolTest, FreeNodeHonoursTheNoMarkAge) {
  LispObject a = take(), b = take();
  PageHeader* h = page_of(a);
  pool.nomark_age = h->gc_age + 1;
  page_class_of(page_beg(a))->free_node(a);
  EXPECT_EQ(node_of(a)->gc, GC_FREE);
  EXPECT_EQ(h->ucnt, 1);
  EXPECT_EQ(pool.used, 2);
  EXPECT_EQ(pool.free_count, 18);
  EXPECT_NE(pool.free_head, a);
  pool.nomark_age = -1;
  pool.free_node(b);
  EXPECT_EQ(pool.free_head, b);
  EXPECT_EQ(h->ucnt, 0);
  EXPECT_EQ(pool.used, 1);
  EXPECT_EQ(pool.free_count, 19);
  pool.free_node(b);  // a second free changes nothing
  EXPECT_EQ(pool.free_count, 19);
  EXPECT_EQ(h->ucnt, 0);
  EXPECT_EQ(pool.alloc(), b);
  EXPECT_NE(pool.alloc(), b);
}

TEST_F(FixedPoolTest, SweepFreesGarbageUnlessItsTypeKeepsIt) {
  LispObject a = take(), b = take(), c = take(), d = take();
  node_word(a, 3) = 0;
  set_mark(a);           // reached: kept without asking its type
  node_word(c, 3) = 0;   // garbage
  pool.free_node(d);     // already free
  free_calls = 0;
  pool.sweep();
  EXPECT_EQ(free_calls, 2);  // b and c
  EXPECT_EQ(node_of(a)->gc, 0u);
  EXPECT_EQ(node_of(b)->gc, 0u);
  EXPECT_EQ(node_of(c)->gc, GC_FREE);
  EXPECT_EQ(node_of(d)->gc, GC_FREE);
  EXPECT_EQ(pool.used, 2);
  EXPECT_EQ(page_of(a)->ucnt, 2);
  EXPECT_EQ(pool.free_count, 18);
  EXPECT_EQ(pool.page_count, 1);
  EXPECT_EQ(pool.free_head, c);  // address order
  EXPECT_EQ(node_word(c, 2), d);

  // Unmarked now, a goes; then b's type lets it go too and the empty page
  // takes the collection count as its age.
  pool.sweep();
  EXPECT_EQ(pool.used, 1);
  EXPECT_EQ(pool.free_head, a);
  node_word(b, 3) = 0;
  page_of(b)->gc_age = -7;
  pool.sweep();
  EXPECT_EQ(pool.used, 0);
  EXPECT_EQ(page_of(b)->gc_age, gc_count);
  EXPECT_EQ(pool.free_count, 20);
}

// Pages below the no-mark age that hold nodes are set aside, marked and
// (unless fast, or for the stack pool even then) traced; the sweep passes
// them by.  Age -1 brings them all back.
TEST_F(FixedPoolTest, AgeRuleSetsOldPagesAside) {
  struct AgeScope {
    std::int32_t saved = gc_nomark_age;
    ~AgeScope() { gc_nomark_age = saved; }
  } age_scope;
  LispObject first = take();
  for (int i = 1; i < 21; ++i) take();  // two pages in use
  pool.preallocate(pool.free_count + 20);  // and an empty one
  ASSERT_EQ(pool.page_count, 3);
  pool.free_node(first);

  struct Case {
    bool fast;
    std::int16_t type_id;
    int traced;
  } cases[] = {{false, pool.type_id, 20}, {true, pool.type_id, 0}, {true, TID_STACK, 20}};
  std::int16_t own_id = pool.type_id;
  for (const Case& c : cases) {
    pool.type_id = c.type_id;
    gc_nomark_age = gc_count + 1;
    mark_calls = 0;
    pool.mark_by_age(c.fast);
    EXPECT_EQ(mark_calls, c.traced);
    EXPECT_EQ(pool.page_count, 1);
    EXPECT_EQ(pool.nomark_age, gc_count + 1);
    EXPECT_TRUE(markedp(first + 48));
    EXPECT_EQ(node_of(first)->gc, GC_FREE | GC_MARK);
  }
  pool.type_id = own_id;
  std::uint32_t old_pages = pool.old_pages;
  EXPECT_NE(old_pages, 0u);
  pool.sweep();
  EXPECT_EQ(node_of(first + 48)->gc, 0u);  // marks cleared, nothing swept
  EXPECT_EQ(node_of(first)->gc, GC_FREE);
  EXPECT_EQ(pool.used, 0);
  EXPECT_EQ(pool.page_count, 1);
  EXPECT_EQ(pool.free_count, 20);

  gc_nomark_age = -1;
  pool.mark_by_age(false);
  EXPECT_EQ(pool.old_pages, 0u);
  EXPECT_EQ(pool.page_count, 3);
  EXPECT_EQ(pool.nomark_age, -1);
  pool.sweep();
  EXPECT_EQ(pool.used, 20);
}

TEST_F(FixedPoolTest, IsNodeRule) {
  LispObject n = take();
  std::uint32_t page = page_beg(n);
  struct Case {
    std::uint32_t off;
    bool node;
  } cases[] = {{36, true}, {84, true}, {36 + 19 * 48, true}, {36 + 20 * 48, false},
               {35, false}, {37, false}, {0, false},          {32, false}};
  for (const Case& c : cases) EXPECT_EQ(page_class_of(page)->is_node(page, page + c.off), c.node) << c.off;
  EXPECT_TRUE(pool.has_live_node(page, n));
  EXPECT_FALSE(pool.has_live_node(page, n + 48));  // free
  EXPECT_FALSE(pool.has_live_node(page, n + 4));
  EXPECT_EQ(page_class_of(page)->node_type_id(n), 0);  // the header tells
  EXPECT_EQ(page_class_of(page)->node_descriptor(n), nullptr);
}

// ---- the bases -----------------------------------------------------------------------

TEST(MemoryKind, BasesStopWithTheirMessages) {
  static PageClass plain_class;
  SegmentArea area("test base area", 1024, &uncached);
  {
    MemoryKind plain("plain kind", 0, 15, 0);
    plain.area = &area;
    EXPECT_EQ(plain.node_size, 16);
    EXPECT_EQ(MemoryKind::first(), &plain);
    EXPECT_EQ(kind_by_handle(plain.handle), &plain);
    std::uint32_t page = area.allocate(1024);
    init_page(page, plain_class, plain);
    EXPECT_EQ(plain.pages, page);
    EXPECT_EQ(plain.page_count, 1);
    EXPECT_EQ(page_node_type_id(page + 40), 0);
    EXPECT_EQ(page_node_descriptor(page + 40), nullptr);
    EXPECT_FALSE(plain_class.is_node(page, page + 40));
    EXPECT_LISP_ERROR(page_class_of(page)->free_node(page + 40), "pure virtual freenode() call: plain kind");
    EXPECT_LISP_ERROR(plain.mark_by_age(false), "pure virtual mark_by_age() call: plain kind");
    EXPECT_LISP_ERROR(init_page(0, plain_class, plain),
                      "Assert failed in file KERN\\DM\\DM, line 191:\r\ndml_new_mem != 0\r\n");
    plain_class.destroy(page);
    EXPECT_EQ(area.segment_count(), 0);
  }
  for (MemoryKind* k = MemoryKind::first(); k; k = k->next) EXPECT_STRNE(k->name, "plain kind");
}

// ---- start-up settings ----------------------------------------------------------------

TEST(FixedPoolStartup, LispPoolsAreNamedAndSettled) {
  struct Case {
    FixedPool* pool;
    const char* name;
    std::int16_t type_id;
    SegmentArea* area;
    std::int16_t policy;
  } cases[] = {
      {&cons_pool, "cons", TID_CONS, &cons_area, POLICY_GC_EXPAND},
      {&wcons_pool, "wcons", TID_WCONS, &cons_area, POLICY_EXPAND_GC},
      {&string_pool, "string", TID_STRING, &dmxx_area, POLICY_GC_EXPAND},
      {&symbol_pool, "symbol", TID_SYMBOL, &dmxx_area, POLICY_GC_EXPAND},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_STREQ(c.pool->name, c.name);
    EXPECT_EQ(c.pool->type_id, c.type_id);
    EXPECT_EQ(c.pool->named, 1);
    EXPECT_EQ(c.pool->area, c.area);
    EXPECT_EQ(c.pool->policy, c.policy);
    EXPECT_EQ(c.pool->magic, MAGIC_DMFL);
    EXPECT_EQ(c.pool->collectable, 1);
    EXPECT_EQ(fixed_pool_for(*c.pool->descriptor->type_symbol), c.pool);
  }
  EXPECT_EQ(fixed_pool_for(NIL), nullptr);
  EXPECT_EQ(fixed_pool_for(T), nullptr);
}

// The preallocated room of the busy pools survives collections that find
// nothing alive: otherwise short-lived data would collect every page.
TEST(FixedPoolStartup, RatioPhaseKeepsThePreallocatedRoom) {
  NoStress calm;
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 20000; ++i) cons(NIL, NIL);
    collect("test");
  }
  EXPECT_GE(cons_pool.free_count + cons_pool.used, 8000);
  EXPECT_GE(string_pool.free_count + string_pool.used, 4000);
  EXPECT_GE(symbol_pool.free_count + symbol_pool.used, 2000);
}

// ---- UserFixedPool ------------------------------------------------------------------

class UserFixedPoolTest : public ::testing::Test {
 protected:
  UserFixedPoolTest() { pool.area = &area; }
  NoStress calm;
  SegmentArea area{"test user area", 1024, &uncached};
  UserFixedPool pool{67, "test blocks", -1, true};  // 68 bytes, 14 a page
};

TEST_F(UserFixedPoolTest, BlocksFollowTheShortHeader) {
  EXPECT_EQ(pool.node_size, 68);
  EXPECT_EQ(pool.blocks_per_page, 14);
  EXPECT_EQ(pool.low, 50);
  EXPECT_EQ(pool.high, 90);
  EXPECT_EQ(pool.policy, POLICY_EXPAND_GC);
  std::uint32_t a = pool.alloc(), b = pool.alloc();
  std::uint32_t page = page_beg(a);
  EXPECT_EQ(a, page + 32);
  EXPECT_EQ(b, page + 32 + 68);
  EXPECT_EQ(header(page)->nd_tid, -1);
  EXPECT_EQ(header(page)->vftab, 0u);
  EXPECT_EQ(header(page)->magic, MAGIC_DMFU);
  EXPECT_EQ(header(page)->ucnt, 2);
  EXPECT_TRUE(page_class_of(page)->is_node(page, page + 32 + 13 * 68));
  EXPECT_FALSE(page_class_of(page)->is_node(page, page + 32 + 14 * 68));
  page_class_of(page)->free_node(a);
  EXPECT_EQ(pool.free_head, a);
  EXPECT_EQ(pool.used, 1);
  EXPECT_EQ(pool.free_count, 13);
  UserFixedPool tiny(2, "test tiny", -1, true);
  EXPECT_EQ(tiny.node_size, 4);
  EXPECT_EQ(tiny.blocks_per_page, 248);
}

TEST_F(UserFixedPoolTest, Exhaustion) {
  DryArea dry;
  EXPECT_LISP_ERROR(pool.alloc(), "insufficient user fixed memory: test blocks");
  EXPECT_EQ(pool.collections_caused, 1);
  pool.error_on_exhaustion = 0;
  pool.policy = POLICY_GC_BAN;
  EXPECT_EQ(pool.alloc(), 0u);
  EXPECT_EQ(pool.collections_caused, 1);
}

TEST_F(UserFixedPoolTest, AdjustAndReleaseEmpty) {
  std::uint32_t blocks[14];
  for (std::uint32_t& b : blocks) b = pool.alloc();
  EXPECT_EQ(pool.adjust(), 1);  // 100 % > 90: 14 / 28
  EXPECT_EQ(pool.adjust(), 0);
  pool.preallocate(pool.free_count + 1);
  EXPECT_EQ(pool.page_count, 3);
  for (int i = 1; i < 14; ++i) pool.free_block(blocks[i]);
  pool.release_empty();  // blocks of the two empty pages leave the free list
  EXPECT_EQ(pool.page_count, 1);
  EXPECT_EQ(pool.free_count, 13);
  for (int i = 1; i < 14; ++i) blocks[i] = pool.alloc();
  EXPECT_EQ(pool.page_count, 1);
  for (std::uint32_t b : blocks) pool.free_block(b);
  pool.preallocate(28);
  EXPECT_EQ(pool.adjust(), -2);  // usage 0 below 50: every empty page goes
  EXPECT_EQ(area.segment_count(), 0);
}

TEST_F(UserFixedPoolTest, TemporaryPoolGivesItsPagesBack) {
  std::uint32_t h;
  {
    UserFixedPool t(16, "test temporary", -1, true);
    t.area = &area;
    t.alloc();
    t.preallocate(200);
    h = t.handle;
    EXPECT_EQ(kind_by_handle(h), &t);
    EXPECT_EQ(area.pages_used(), 4);
  }
  EXPECT_EQ(kind_by_handle(h), nullptr);
  EXPECT_EQ(area.segment_count(), 0);
  for (MemoryKind* k = MemoryKind::first(); k; k = k->next) EXPECT_STRNE(k->name, "test temporary");
}
