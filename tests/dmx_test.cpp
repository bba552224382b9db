// Mixed memory: block layout and placement, freeing and merging, large
// blocks, the sweep and the age rule, exhaustion, the size classes.
#include <gtest/gtest.h>

#include <set>

#include "kern/dm/dmx.h"
#include "kern/dm/gc.h"
#include "kern/fns/lcons.h"
#include "tests/kernel_test.h"

namespace {

// Test objects: word 2 refers to another object (marked with the blob),
// word 3 set to KEEP makes the free function refuse.
const LispObject KEEP = make_shortnum(7);
int blob_frees = 0;

void mark_blob(LispObject o) {
  set_mark(o);
  mark(node_word(o, 2));
}

int free_blob(LispObject o) {
  ++blob_frees;
  return node_word(o, 3) == KEEP ? 0 : 1;
}

TypeDescriptor& blob_type() {
  static LispObject sym = NIL;
  static TypeDescriptor d(&sym, "dmx-test-blob", mark_blob, type_of_registered, nullptr, nullptr, free_blob, 0);
  return d;
}

TypeDescriptor& plain_type() {
  static LispObject sym = NIL;
  static TypeDescriptor d(&sym, "dmx-test-plain", nullptr, type_of_registered, nullptr, nullptr, nullptr, 0);
  return d;
}

// A LISP mixed kind of the tests' own, so page layouts are exact.
MixedKind& test_kind() {
  static MixedKind k("dmx test kind", MAGIC_DMXL, POLICY_EXPAND_GC, sizeof(MixedBlockHeader));
  return k;
}

std::uint32_t block_of(LispObject o) { return o - sizeof(MixedBlockHeader); }
std::uint16_t used_end(std::uint32_t page) { return mixed_page(page)->used_end; }
bool is_node(LispObject o) { return page_class_of(page_beg(o))->is_node(page_beg(o), o); }
bool free_bit(std::uint32_t block) { return (mixed_block_size(block) & MIXED_FREE_BIT) != 0; }

class MixedKindTest : public ::testing::Test {
 protected:
  MixedKind& k = test_kind();
  TypeDescriptor& blob = blob_type();

  LispObject alloc(std::uint32_t size) { return k.allocate_object(size, &blob); }

  // Leaves the kind without pages, so every test starts from nothing.
  void TearDown() override {
    k.for_each_live([&](LispObject o) {
      if (lisp_type_descriptor(o) == &blob) node_word(o, 3) = NIL;
    });
    collect("dmx test");
    k.adjust();
    EXPECT_EQ(k.pages, 0u);
    EXPECT_EQ(k.large_pages, 0u);
    EXPECT_EQ(k.empty_pages, 0u);
  }
};

TEST_F(MixedKindTest, BlockHeaderAndZeroFilledObject) {
  struct Case {
    std::uint32_t size, block;
  };
  // Below its node header an object is rounded up to it.
  TypeDescriptor& plain = plain_type();
  for (Case c : {Case{0, 16}, Case{1, 16}, Case{8, 16}, Case{9, 20}, Case{20, 28}, Case{21, 32}}) {
    LispObject o = k.allocate_object(c.size, &plain);
    GcProtect gp(o);
    MixedBlockHeader* h = cage::at<MixedBlockHeader>(block_of(o));
    EXPECT_EQ(h->size, c.block) << c.size;
    EXPECT_EQ(h->descr, plain.handle);
    EXPECT_EQ(lisp_type_id(o), plain.type_id);
    EXPECT_EQ(lisp_type_descriptor(o), &plain);
    EXPECT_EQ(page_class_of(page_beg(o))->node_size(o), static_cast<std::int16_t>(c.block - 8));
    for (std::uint32_t i = 0; i < c.block - 8; ++i) ASSERT_EQ(cage::ptr(o)[i], 0) << c.size;
    PageHeader* p = page_of(o);
    EXPECT_EQ(p->nd_tid, 0);
    EXPECT_EQ(p->vftab, 0u);
    EXPECT_EQ(p->magic, MAGIC_DMXL);
  }
}

TEST_F(MixedKindTest, BlocksAreBumpedAndFoundByTheWalk) {
  LispObject a = NIL, b = NIL;
  GcProtect gp(a, b);
  a = alloc(16);
  b = alloc(100);
  std::uint32_t page = page_beg(a);
  ASSERT_EQ(page_beg(b), page);
  EXPECT_EQ(block_of(a), page + MIXED_BLOCKS_AT);
  EXPECT_EQ(block_of(b), block_of(a) + 24);
  EXPECT_EQ(used_end(page), 36 + 24 + 108);
  EXPECT_EQ(page_of(a)->ucnt, 2);

  PageClass* cls = page_class_of(page);
  EXPECT_TRUE(cls->is_node(page, a));
  EXPECT_TRUE(cls->is_node(page, b));
  EXPECT_FALSE(cls->is_node(page, block_of(a)));  // the header, not the object
  EXPECT_FALSE(cls->is_node(page, a + 4));
  EXPECT_FALSE(cls->is_node(page, page + used_end(page) + 8));

  std::set<LispObject> seen;
  k.for_each_live([&](LispObject o) { seen.insert(o); });
  EXPECT_EQ(seen, (std::set<LispObject>{a, b}));
  EXPECT_EQ(k.total(), 988);
  EXPECT_EQ(k.used_count(), 132);
  EXPECT_EQ(k.free(), 988 - 132);
  EXPECT_EQ(k.blocks_in_use(), 2);
}

TEST_F(MixedKindTest, FreeingTheLastBlockMovesTheUsedEndBack) {
  LispObject a = NIL, b = NIL, c = NIL, d = NIL;
  GcProtect gp(a, b, c, d);
  a = alloc(16);
  b = alloc(16);
  c = alloc(16);
  d = alloc(16);
  std::uint32_t page = page_beg(a);
  k.free_block(d);
  EXPECT_EQ(used_end(page), block_of(d) - page);
  // Earlier blocks only get their free bit until adjust merges them.
  k.free_block(b);
  k.free_block(a);
  EXPECT_TRUE(free_bit(block_of(a)));
  EXPECT_TRUE(free_bit(block_of(b)));
  EXPECT_FALSE(is_node(a));
  EXPECT_EQ(used_end(page), block_of(d) - page);
  EXPECT_EQ(page_of(c)->ucnt, 1);

  EXPECT_EQ(k.adjust(), 0);
  EXPECT_EQ(mixed_block_size(block_of(a)), (48 | MIXED_FREE_BIT));
  k.free_block(c);  // the page is empty now and waits on the empty list
  EXPECT_EQ(k.pages, 0u);
  EXPECT_EQ(k.empty_pages, page);
  EXPECT_EQ(k.free(), 988);
  EXPECT_EQ(k.adjust(), -1);
  EXPECT_EQ(k.empty_pages, 0u);
}

TEST_F(MixedKindTest, AFreeRunAtTheEndGivesItsRoomBack) {
  LispObject a = NIL, b = NIL, c = NIL;
  GcProtect gp(a, b, c);
  a = alloc(16);
  b = alloc(16);
  c = alloc(16);
  std::uint32_t page = page_beg(a);
  k.free_block(b);
  k.free_block(c);  // the used end comes back to c only
  EXPECT_EQ(used_end(page), block_of(c) - page);
  k.adjust();
  EXPECT_EQ(used_end(page), block_of(b) - page);
}

TEST_F(MixedKindTest, LargeBlocksGetTheirOwnRunAndGiveItBack) {
  // 980 bytes make a 988-byte block, which fills a fresh page exactly;
  // 981 bytes make a 992-byte block, which needs a run of its own.
  LispObject fits = NIL;
  GcProtect gp(fits);
  fits = alloc(980);
  EXPECT_EQ(mixed_page(page_beg(fits))->capacity, 1024);
  EXPECT_EQ(used_end(page_beg(fits)), 1024);
  EXPECT_EQ(k.large_count, 0);

  LispObject big = alloc(981);
  int area_pages = dmxx_area.pages_used();
  std::uint32_t run = page_beg(big);
  EXPECT_EQ(block_of(big), run + MIXED_BLOCKS_AT);
  EXPECT_EQ(mixed_page(run)->capacity, 2048);
  EXPECT_EQ(k.large_pages, run);
  EXPECT_TRUE(is_node(big));
  k.free_block(big);
  EXPECT_EQ(k.large_pages, 0u);
  EXPECT_EQ(dmxx_area.pages_used(), area_pages - 2);
}

TEST_F(MixedKindTest, AllocateLikeCopiesSizeAndTypeNotContents) {
  LispObject a = NIL;
  GcProtect gp(a);
  a = alloc(40);
  node_word(a, 5) = 12345;
  LispObject b = k.allocate_like(a);
  EXPECT_EQ(mixed_block_size(block_of(b)), mixed_block_size(block_of(a)));
  EXPECT_EQ(lisp_type_descriptor(b), &blob);
  EXPECT_EQ(node_word(b, 5), 0u);
}

TEST_F(MixedKindTest, SweepFreesUnreachableBlocksUnlessTheirTypeKeepsThem) {
  LispObject kept = NIL, held = NIL, stubborn = NIL, tail = NIL;
  GcProtect gp(kept, held, stubborn, tail);
  kept = alloc(16);
  held = alloc(16);
  stubborn = alloc(16);
  node_word(stubborn, 3) = KEEP;
  tail = alloc(16);  // keeps the others off the used end
  LispObject lost = held, refuses = stubborn;
  held = stubborn = NIL;  // from here on only its free function keeps refuses
  collect("dmx test");
  EXPECT_TRUE(is_node(kept));
  EXPECT_TRUE(is_node(refuses));
  EXPECT_FALSE(is_node(lost));
  EXPECT_TRUE(free_bit(block_of(lost)));
  EXPECT_EQ(node_of(lost)->gc, GC_FREE);
  EXPECT_EQ(cage::at<MixedBlockHeader>(block_of(lost))->descr, 0u);
  EXPECT_EQ(node_of(kept)->gc, 0u);  // the mark is cleared again
  EXPECT_EQ(k.blocks_in_use(), 3);
}

TEST_F(MixedKindTest, OldPagesSurviveAndKeepWhatTheyReferTo) {
  LispObject old = alloc(16), c = NIL;
  {
    GcProtect gp(old);
    c = cons(NIL, NIL);
    node_word(old, 2) = c;
  }
  {
    NomarkAgeScope age(gc_count + 1);  // every page taken so far is old
    collect("dmx test");
    EXPECT_EQ(k.old_count, 1);
    EXPECT_EQ(k.pages, 0u);
    EXPECT_TRUE(is_node(old));
    EXPECT_EQ(node_of(old)->gc, 0u);
    EXPECT_EQ(node_of(c)->gc, 0u);
  }
  collect("dmx test");  // the age rule is off again: both go
  EXPECT_EQ(k.old_count, 0);
  EXPECT_EQ(node_of(c)->gc, GC_FREE);
}

TEST_F(MixedKindTest, ExhaustionSignalsOrAnswersNull) {
  KeepPoolRoom room;
  EXPECT_LISP_ERROR(lisp_mixed.allocate_object(MIXED_MAX_BLOCK, nullptr), "no memory for node page: DML mixed types");
  {
    // A private area that gets no blocks: what earlier tests left free in
    // the shared areas cannot serve the request.
    static const BlockSource none = {[](std::size_t) -> std::uint32_t { return 0; },
                                     [](std::uint32_t) {}};
    SegmentArea dry("dry test area", 1024, &none);
    SegmentArea* saved = lisp_mixed.area;
    lisp_mixed.area = &dry;
    std::string m = error_of([&] { lisp_mixed.allocate_object(40000, &blob); });
    lisp_mixed.area = saved;
    EXPECT_EQ(m, "no memory for node page: DML mixed types");
  }
  k.error_on_exhaustion = 0;
  EXPECT_EQ(alloc(70000), 0u);
  k.error_on_exhaustion = 1;
}

TEST_F(MixedKindTest, PreallocateAndReleaseEmpty) {
  LispObject a = NIL, b = NIL;
  GcProtect gp(a, b);
  a = alloc(100);
  k.preallocate(100);  // the current page has room: nothing to do
  EXPECT_EQ(k.empty_count, 0);
  k.preallocate(900);
  EXPECT_EQ(k.empty_count, 1);
  EXPECT_EQ(k.total(), 2 * 988);
  b = alloc(900);  // too big for the current page
  EXPECT_EQ(k.empty_count, 0);
  EXPECT_NE(page_beg(b), page_beg(a));
  k.free_block(b);
  EXPECT_EQ(k.empty_count, 1);
  k.release_empty();
  EXPECT_EQ(k.empty_count, 0);
}

TEST(MixedUserKind, UntypedBlocksHaveAFourByteHeader) {
  std::uint32_t o = user_mixed.allocate_object(10, nullptr);
  std::uint32_t block = o - 4;
  EXPECT_EQ(mixed_block_size(block), 16);
  EXPECT_EQ(page_of(o)->magic, MAGIC_DMXU);
  EXPECT_EQ(page_class_of(page_beg(o))->node_size(o), 12);
  EXPECT_EQ(page_class_of(page_beg(o))->node_descriptor(o), nullptr);
  EXPECT_EQ(user_mixed.error_on_exhaustion, 1);
  EXPECT_EQ(user_mixed.policy, POLICY_EXPAND_GC);
  user_mixed.free_block(o);
  user_mixed.release_empty();
  EXPECT_EQ(user_mixed.pages, 0u);
}

TEST(MixedSizeClasses, RequestsMapToTheirClass) {
  struct Case {
    std::size_t bytes;
    const char* name;
  };
  for (Case c : {Case{1, "dmxm.8"}, Case{8, "dmxm.8"}, Case{9, "dmxm.12"}, Case{52, "dmxm.52"},
                 Case{53, "dmxm.60"}, Case{56, "dmxm.60"}, Case{60, "dmxm.60"}}) {
    UserFixedPool* p = size_class(c.bytes);
    ASSERT_NE(p, nullptr) << c.bytes;
    EXPECT_STREQ(p->name, c.name);
    EXPECT_EQ(p->error_on_exhaustion, 1);
    EXPECT_EQ(p->policy, POLICY_EXPAND_GC);
  }
  EXPECT_EQ(size_class(0), nullptr);
  EXPECT_EQ(size_class(61), nullptr);
}

}  // namespace
