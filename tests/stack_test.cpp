// Lisp stacks: segments and their reuse, the kernel operations (contiguity,
// cut, restore, cached top), the collector's view (marking, weak stacks,
// freeing), printing, equality and the Lisp stack library.
#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "kern/dm/dms.h"
#include "kern/dm/gc.h"
#include "kern/fns/lcons.h"
#include "kern/io/print.h"
#include "kern/src/eval.h"
#include "kern/src/hash.h"
#include "kern/src/stack.h"
#include "kern/src/symbol.h"
#include "tests/kernel_test.h"

namespace {

LispObject num(std::int32_t v) { return make_fixnum(v); }

// " @" and the stack's address, as the native operations name a stack.
std::string at(LispObject s) {
  char buf[16];
  std::snprintf(buf, sizeof buf, " @%08x", s);
  return buf;
}

std::vector<std::uint32_t> segments_of(LispObject s) {
  std::vector<std::uint32_t> segs;
  for (std::uint32_t seg = stack_node(s)->top; seg != 0; seg = stack_segment(seg)->link) segs.push_back(seg);
  return segs;
}


// A protected stack holding 0 .. n-1, n-1 on top.
class StackTest : public ::testing::Test {
 protected:
  LispObject s = NIL;
  GcProtect<1> keep_{s};

  // The collection first empties the segment free lists, so the counts of
  // segments below do not depend on earlier tests.
  void fill(std::uint32_t n, int kind = STACK_ORDINARY) {
    collect("test");
    s = make_stack(kind);
    for (std::uint32_t i = 0; i < n; ++i) stack_push(s, num(static_cast<std::int32_t>(i)));
  }
  // The elements from the top down, as integers.
  std::vector<std::int32_t> contents() const {
    std::vector<std::int32_t> v;
    StackCursor c(s);
    for (LispObject* slot; (slot = c.next()) != nullptr;) v.push_back(fixnum_value(*slot));
    return v;
  }
  static std::vector<std::int32_t> descending(std::int32_t from, std::int32_t to) {
    std::vector<std::int32_t> v;
    for (std::int32_t i = from; i >= to; --i) v.push_back(i);
    return v;
  }
};

}  // namespace

// ---- segments ------------------------------------------------------------------------

TEST_F(StackTest, TwoHundredElementsSpanTwoSegments) {
  fill(200);
  EXPECT_EQ(segments_of(s).size(), 2u);  // 125 slots per ordinary segment
  EXPECT_EQ(stack_count(s), 200u);
  EXPECT_EQ(call("stack-elt", {s, num(150)}), num(49));
  EXPECT_EQ(call("stack-elt", {s, num(150), T}), num(150));
  EXPECT_EQ(call("stack-elt", {s, num(75)}), num(124));  // the last word of the older segment
  EXPECT_EQ(call("stack-elt", {s, num(74)}), num(125));  // the first of the newer
  EXPECT_EQ(contents(), descending(199, 0));
}

TEST_F(StackTest, DeepStacksPopBackTheSameValues) {
  struct Case {
    int kind;
    std::int32_t n;
  } cases[] = {{STACK_HOST_HEAP, 1000000}, {STACK_ORDINARY, 20000}};
  for (const Case& c : cases) {
    fill(0, c.kind);
    for (std::int32_t i = 0; i < c.n; ++i) stack_push(s, num(i * 7));
    EXPECT_GT(segments_of(s).size(), 50u);
    bool same = true;
    for (std::int32_t i = c.n - 1; i >= 0; --i) same = same && stack_pop(s) == num(i * 7);
    EXPECT_TRUE(same) << c.kind;
    EXPECT_EQ(stack_count(s), 0u);
    EXPECT_EQ(segments_of(s).size(), 1u);
  }
}

TEST_F(StackTest, CutReleasesSegmentsAndPushesReuseThem) {
  fill(300);
  std::vector<std::uint32_t> before = segments_of(s);
  ASSERT_EQ(before.size(), 3u);
  std::uint32_t waiting = free_stack_segments(false);
  stack_cut(s, 10);
  EXPECT_EQ(stack_count(s), 10u);
  EXPECT_EQ(segments_of(s).size(), 1u);
  EXPECT_EQ(free_stack_segments(false), waiting + 2);
  EXPECT_EQ(contents(), descending(9, 0));

  for (std::int32_t i = 10; i < 300; ++i) stack_push(s, num(i));
  std::vector<std::uint32_t> after = segments_of(s);
  EXPECT_EQ(std::set<std::uint32_t>(after.begin(), after.end()), std::set<std::uint32_t>(before.begin(), before.end()));
  EXPECT_EQ(contents(), descending(299, 0));
}

TEST_F(StackTest, CollectionReturnsFreeListedSegments) {
  fill(300);
  stack_cut(s, 0);
  EXPECT_GE(free_stack_segments(false), 2u);
  collect("test");
  EXPECT_EQ(free_stack_segments(false), 0u);
  EXPECT_EQ(free_stack_segments(true), 0u);
}

TEST_F(StackTest, GarbageStackGivesItsSegmentsBack) {
  fill(0);
  int used = stacks_area.pages_used();
  {
    LispObject g = make_stack(STACK_ORDINARY);
    GcProtect gp(g);
    for (int i = 0; i < 1000; ++i) stack_push(g, num(i));
    EXPECT_GE(stacks_area.pages_used(), used + 8);
  }
  collect("test");
  EXPECT_LE(stacks_area.pages_used(), used);
}

// With the area dry and no block to be had, a push that needs a segment
// collects ("stack body"), which frees a garbage stack's segments, and
// tries again.
TEST_F(StackTest, ExhaustedAreaCollectsAndRetries) {
  fill(125);  // the next push needs a segment
  {
    LispObject g = make_stack(STACK_ORDINARY);
    GcProtect gp(g);
    for (int i = 0; i < 300; ++i) stack_push(g, num(i));
  }
  // Takes every page the area has and every block; gives them back
  // however the test ends.  A new head segment is opened first: pages freed
  // in the head are not reused while it heads the area, so the garbage
  // stack's pages must lie behind it, wherever earlier tests left the head.
  struct DryArea {
    std::vector<std::uint32_t> held;
    DryArea() {
      for (std::uint32_t head = stacks_area.segments; stacks_area.segments == head;) {
        std::uint32_t p = stacks_area.allocate(STACK_SEGMENT_BYTES);
        if (p == 0) break;
        held.push_back(p);
      }
      cage::set_limit(cage::bytes_in_use());
      for (std::uint32_t p; (p = stacks_area.allocate(STACK_SEGMENT_BYTES)) != 0;) held.push_back(p);
    }
    ~DryArea() {
      cage::set_limit(0);
      for (std::uint32_t p : held) stacks_area.free(p);
    }
  } dry;
  std::int32_t collections = gc_count;
  for (int i = 125; i < 200; ++i) stack_push(s, num(i));
  EXPECT_GT(gc_count, collections);
  EXPECT_EQ(contents(), descending(199, 0));
}

// ---- the collector's view --------------------------------------------------------------

TEST_F(StackTest, ElementsSurviveCollectionsWeakOnesDoNot) {
  fill(0);
  LispObject keep = make_string_copy("kept");
  GcProtect gp(keep);
  LispObject weak = make_stack(STACK_ORDINARY);
  GcProtect gw(weak);
  EXPECT_EQ(call("_stack-weakness", {weak, T}), NIL);
  EXPECT_EQ(call("_stack-weakness", {weak}), T);
  for (int i = 0; i < 130; ++i) {  // across a segment boundary
    stack_push(s, make_string_copy("strong"));
    stack_push(weak, make_string_copy("only here"));
  }
  stack_push(weak, keep);
  stack_push(weak, num(3));
  collect("test");

  EXPECT_EQ(stack_top(weak), num(3));
  EXPECT_EQ(stack_elt(weak, 1), keep);
  bool cleared = true, intact = true;
  for (int i = 2; i < 132; ++i) cleared = cleared && stack_elt(weak, i) == NIL;
  for (int i = 0; i < 130; ++i) intact = intact && printed(stack_elt(s, i)) == "\"strong\"";
  EXPECT_TRUE(cleared);
  EXPECT_TRUE(intact);
  EXPECT_EQ(call("_stack-weakness", {weak, NIL}), T);
  EXPECT_FALSE(stack_weak(weak));
}

// The age rule marks every node of an old page, free ones too.  A free
// node holds the free-list link over its flags and whatever the page held
// before in its segment word; the weak-element pass must not take it for a
// weak stack.  The stale words are written here: flags that say weak and a
// segment where nothing is committed.
TEST_F(StackTest, FreeNodesOnAnOldPageAreNotTakenForWeakStacks) {
  NoStress calm;
  fill(1);
  LispObject stale = NIL;
  for (int k = 0; k < stack_pool.nodes_per_page && stale == NIL; ++k) {
    LispObject n = page_beg(s) + FIXED_PAGE_NODES_AT + static_cast<std::uint32_t>(k * stack_pool.node_size);
    if (node_of(n)->gc & GC_FREE) stale = n;
  }
  ASSERT_NE(stale, NIL) << "no free node beside the stack";
  StackNode saved = *stack_node(stale);
  stack_node(stale)->flags = STK_WEAK;
  stack_node(stale)->top = 0xfffff000u;
  {
    NomarkAgeScope aged(gc_count + 1);
    collect("aged");
  }
  *stack_node(stale) = saved;  // the page is set aside: nothing allocated from it
  collect("age off");
  EXPECT_EQ(contents(), descending(0, 0));
}

TEST_F(StackTest, RawStacksAreNeitherMarkedNorCompared) {
  fill(0, STACK_RAW);
  stack_push(s, 0x11223344);
  stack_push(s, 3);
  collect("test");  // a raw word that looks like an address must not be followed
  EXPECT_EQ(printed(s), "#<{00000003 11223344}>");
  LispObject twin = make_stack(STACK_RAW);
  stack_push(twin, 0x11223344);
  stack_push(twin, 3);
  EXPECT_FALSE(lisp_equal(s, twin));
  EXPECT_TRUE(lisp_equal(s, s));
}

TEST_F(StackTest, CachedTopIsWrittenBackByTheCollector) {
  static std::uint32_t cell = 0;
  static std::uint32_t handle = register_top_cell(&cell);
  s = make_stack(STACK_HOST_HEAP, handle);
  stack_push(s, num(1));
  LispObject text = make_string_copy("pushed through the cell");
  stack_cache_top(s);
  EXPECT_EQ(stack_node(s)->flags & STK_CACHED, STK_CACHED);
  // A machine pushes through its register only, and writes back before it
  // allocates; here nothing allocates until the collection.
  *cage::at<LispObject>(cell) = text;
  cell += 4;
  *cage::at<LispObject>(cell) = num(2);
  cell += 4;
  collect("test");  // marking writes back first, so the string is kept
  EXPECT_EQ(stack_node(s)->flags & STK_CACHED, 0);
  EXPECT_EQ(stack_count(s), 3u);
  EXPECT_EQ(stack_pop(s), num(2));
  EXPECT_EQ(printed(stack_pop(s)), "\"pushed through the cell\"");
  stack_write_back(s);  // not cached: nothing happens
  EXPECT_EQ(stack_count(s), 1u);
}

// ---- contiguity, restore, reserve -----------------------------------------------------

TEST_F(StackTest, ContiguousTopAcrossABoundaryMovesTheWordsIntact) {
  fill(130);  // 125 in the bottom segment, 5 in the top one
  LispObject* p = stack_contig_top(s, 10);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(p[i], num(120 + i)) << i;
  EXPECT_EQ(stack_count(s), 130u);
  EXPECT_EQ(segments_of(s).size(), 2u);  // the emptied top segment went back
  EXPECT_EQ(contents(), descending(129, 0));
  EXPECT_EQ(stack_contig_top(s, 10), p);  // already contiguous: nothing moves
  stack_push(s, num(130));
  EXPECT_EQ(stack_pop(s), num(130));
}

TEST_F(StackTest, ContiguousTopOfTheWholeStack) {
  fill(300);
  LispObject* p = stack_contig_top(s, 300);
  for (int i = 0; i < 300; ++i) EXPECT_EQ(p[i], num(i)) << i;
  EXPECT_EQ(segments_of(s).size(), 1u);
  EXPECT_EQ(contents(), descending(299, 0));
  EXPECT_LISP_ERROR(stack_contig_top(s, 301), "too large re-frame request for stack" + at(s));
}

TEST_F(StackTest, PushNilsAndRestoreTop) {
  fill(120);
  LispObject* nils = stack_push_nils(s, 10);  // does not fit: a new segment
  EXPECT_EQ(stack_count(s), 130u);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(nils[i], NIL);
  for (int i = 0; i < 200; ++i) stack_push(s, num(1000 + i));
  stack_restore_top(s, nils + 3);
  EXPECT_EQ(stack_count(s), 123u);
  EXPECT_EQ(stack_top(s), NIL);
  EXPECT_EQ(stack_elt(s, 3), num(119));

  EXPECT_LISP_ERROR(stack_restore_top(s, nils + 5), "restoring top at incorrect position inside stack" + at(s));
  LispObject other = make_stack(STACK_ORDINARY);
  GcProtect gp(other);
  EXPECT_LISP_ERROR(stack_restore_top(s, stack_contig_top(other, 0)), "restoring top outside stack" + at(s));
  EXPECT_EQ(stack_count(s), 123u);
  stack_restore_top(s, nils);
  EXPECT_EQ(contents(), descending(119, 0));
}

// The count is derived from the segments, so every operation that links or
// unlinks one must keep it exact: a long mixed run is checked against a
// plain vector at every step.
TEST_F(StackTest, CountFollowsMixedOperationsAcrossSegments) {
  fill(0);
  std::vector<std::int32_t> model;  // bottom first
  std::uint32_t seed = 12345;
  auto next = [&seed](std::uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  for (int step = 0; step < 3000; ++step) {
    std::uint32_t count = static_cast<std::uint32_t>(model.size());
    switch (next(7)) {
      case 0:
      case 1:
      case 2: {  // a burst of pushes, often across a boundary
        std::uint32_t k = next(90);
        for (std::uint32_t i = 0; i < k; ++i) {
          stack_push(s, num(step));
          model.push_back(step);
        }
        break;
      }
      case 3:
        if (count > 0) {
          EXPECT_EQ(stack_pop(s), num(model.back()));
          model.pop_back();
        }
        break;
      case 4: {
        std::uint32_t k = count > 0 ? next(std::min<std::uint32_t>(count, 200) + 1) : 0;
        stack_drop(s, k);
        model.resize(count - k);
        break;
      }
      case 5: {
        std::uint32_t d = count > 0 ? next(count + 1) : 0;
        stack_cut(s, std::max(d, count - std::min(count, 150u)));
        model.resize(std::max(d, count - std::min(count, 150u)));
        break;
      }
      case 6: {
        std::uint32_t k = count > 0 ? next(std::min<std::uint32_t>(count, 300) + 1) : 0;
        LispObject* p = stack_contig_top(s, k);
        for (std::uint32_t i = 0; i < k; ++i) ASSERT_EQ(p[i], num(model[count - k + i]));
        if (next(2) == 0) {
          LispObject* nils = stack_push_nils(s, 20);
          stack_restore_top(s, nils);
        }
        break;
      }
    }
    ASSERT_EQ(stack_count(s), model.size()) << "step " << step;
  }
  std::vector<std::int32_t> top_down(model.rbegin(), model.rend());
  EXPECT_EQ(contents(), top_down);
}

TEST_F(StackTest, ReserveGivesRoomInTheTopSegment) {
  fill(100);
  stack_reserve(s, 512);
  LispObject* p = stack_contig_top(s, 0);
  for (int i = 0; i < 512; ++i) stack_push(s, num(i));
  EXPECT_EQ(stack_contig_top(s, 512), p);  // all in one segment
  EXPECT_EQ(stack_count(s), 612u);
  stack_cut(s, 100);
  EXPECT_EQ(contents(), descending(99, 0));

  fill(0);
  stack_reserve(s, 1000);  // an empty stack exchanges its only segment
  EXPECT_EQ(segments_of(s).size(), 1u);
  EXPECT_LISP_ERROR(stack_reserve(s, 0x7fffffff), "too large contig request for empty stack" + at(s));
}

TEST_F(StackTest, EmptyKeepsOneSegment) {
  fill(400);
  stack_empty(s);
  EXPECT_EQ(stack_count(s), 0u);
  EXPECT_EQ(segments_of(s).size(), 1u);
  EXPECT_LISP_ERROR(stack_pop(s), "pop from empty stack" + at(s));
  EXPECT_LISP_ERROR(stack_top(s), "top of empty stack" + at(s));
  EXPECT_LISP_ERROR(stack_drop(s, 1), "pop from empty stack" + at(s));
}

TEST_F(StackTest, ReverseTopAndCopy) {
  fill(200);
  stack_reverse_top(s, 130);
  std::vector<std::int32_t> expected;
  for (std::int32_t i = 70; i < 200; ++i) expected.push_back(i);
  for (std::int32_t i = 69; i >= 0; --i) expected.push_back(i);
  EXPECT_EQ(contents(), expected);
  stack_reverse_top(s, 130);
  EXPECT_EQ(contents(), descending(199, 0));

  stack_copy_into(s, s);  // onto itself: exactly its former elements again
  EXPECT_EQ(stack_count(s), 400u);
  EXPECT_EQ(stack_elt(s, 0), num(199));
  EXPECT_EQ(stack_elt(s, 200), num(199));
  EXPECT_EQ(stack_elt(s, 399), num(0));
}

// ---- printing and equality -----------------------------------------------------------

TEST_F(StackTest, PrintedForm) {
  fill(3);
  EXPECT_EQ(printed(s), "{2 1 0}");
  LispObject outer = make_stack(STACK_ORDINARY);
  GcProtect gp(outer);
  stack_push(outer, s);
  stack_push(outer, num(9));
  EXPECT_EQ(printed(outer), "{9 {2 1 0}}");
  EXPECT_EQ(printed(make_stack(STACK_ORDINARY)), "{}");
  {
    VarScope length(sym_print_length, num(2));
    EXPECT_EQ(printed(s), "{2 1 ... }");
  }
  {
    VarScope level(sym_print_level, num(1));
    EXPECT_EQ(printed(outer), "{9 { ... }}");
  }
}

TEST_F(StackTest, Equality) {
  fill(200);
  LispObject twin = NIL, list = NIL;
  GcProtect gp(twin, list);
  twin = call("stack-copy", {s});
  EXPECT_NE(twin, s);
  EXPECT_TRUE(lisp_equal(s, twin));
  stack_elt(twin, 150) = num(-1);
  EXPECT_FALSE(lisp_equal(s, twin));
  stack_pop(twin);
  EXPECT_FALSE(lisp_equal(s, twin));
  list = call("stack->list", {s});
  EXPECT_FALSE(lisp_equal(s, list));
  EXPECT_FALSE(lisp_equal(list, s));
}

// ---- the Lisp library -------------------------------------------------------------------

TEST_F(StackTest, ListConversionOrders) {
  LispObject a = intern("stk-a"), b = intern("stk-b"), c = intern("stk-c");
  LispObject abc = cons(a, cons(b, cons(c, NIL)));
  GcProtect gp(abc);
  s = call("list->stack", {abc});
  EXPECT_EQ(printed(s), "{stk-a stk-b stk-c}");
  EXPECT_EQ(call("stack-top", {s}), a);
  EXPECT_EQ(printed(call("stack->list", {s})), "(stk-a stk-b stk-c)");
  EXPECT_EQ(printed(call("stack->list", {s, T})), "(stk-c stk-b stk-a)");
  EXPECT_EQ(printed(call("list->stack", {abc, T})), "{stk-c stk-b stk-a}");
  EXPECT_EQ(printed(call("list->stack", {NIL})), "{}");
  EXPECT_LISP_ERROR(call("list->stack", {cons(a, num(5))}), "bad list: 5");
  EXPECT_LISP_ERROR(call("list->stack", {num(5)}), "bad list: 5");
}

TEST_F(StackTest, PopAndTop) {
  fill(0);
  EXPECT_LISP_ERROR(call("stack-pop", {s}), "pop from empty stack" + at(s));
  EXPECT_LISP_ERROR(call("stack-top", {s}), "top of empty stack" + at(s));
  EXPECT_LISP_ERROR(call("stack-top<-", {s, num(1)}), "top of empty stack" + at(s));
  EXPECT_EQ(call("stack-pop?", {s}), NIL);
  EXPECT_EQ(call("stack-pop?", {s, num(7)}), num(7));
  EXPECT_EQ(call("stack-top?", {s, num(8)}), num(8));

  fill(5);  // {4 3 2 1 0}
  EXPECT_EQ(call("stack-pop", {s, num(2)}), num(2));  // 4 and 3 discarded
  EXPECT_EQ(call("stack-length", {s}), num(2));
  EXPECT_LISP_ERROR(call("stack-pop", {s, num(2)}), "too many pops from stack: 2");
  EXPECT_LISP_ERROR(call("stack-pop", {s, num(-1)}), "bad argument value: non-negative: -1");
  EXPECT_EQ(call("stack-top<-", {s, num(9)}), num(9));
  EXPECT_EQ(call("stack-top?", {s}), num(9));
  EXPECT_EQ(call("stack-pop?", {s}), num(9));
  EXPECT_EQ(call("stack-pop", {s}), num(0));
  EXPECT_EQ(call("stack-empty-p", {s}), T);
}

TEST_F(StackTest, ElementAccess) {
  fill(5);  // {4 3 2 1 0}
  EXPECT_EQ(call("stack-elt<-", {s, num(40), num(0)}), num(40));  // value before index
  EXPECT_EQ(call("stack-elt<-", {s, num(10), num(1), T}), num(10));
  EXPECT_EQ(printed(s), "{40 3 2 10 0}");
  EXPECT_EQ(call("stack-elt?", {s, num(5), num(-7)}), num(-7));
  EXPECT_EQ(call("stack-elt?", {s, num(-1)}), NIL);
  EXPECT_EQ(call("stack-elt?", {s, num(0), NIL, T}), num(0));
  struct Case {
    std::vector<LispObject> args;
    std::string message;
  } errors[] = {
      {{s, num(5)}, "bad argument value: stack index out of range: 5"},
      {{s, num(-1), T}, "bad argument value: stack index out of range: -1"},
      {{s, NIL}, "bad argument type: fixnump: nil"},
      {{num(1), num(0)}, "bad argument type: stackp 1"},
      {{s}, "too few arguments"},
      {{s, num(0), NIL, NIL}, "too many arguments"},
  };
  for (const Case& c : errors) EXPECT_LISP_ERROR(call("stack-elt", c.args), c.message);
  EXPECT_LISP_ERROR(call("stack-elt<-", {s, num(1), num(5)}), "bad argument value: stack index out of range: 5");
}

TEST_F(StackTest, PositionsAndDelq) {
  LispObject x = NIL, y = NIL;
  GcProtect gp(x, y);
  x = make_string_copy("x");
  y = make_string_copy("x");
  fill(0);
  for (LispObject o : {x, num(1), x, num(2)}) stack_push(s, o);  // {2 x 1 x}
  EXPECT_EQ(call("stack-posq", {s, x}), num(1));
  EXPECT_EQ(call("stack-posq", {s, x, T}), num(2));
  EXPECT_EQ(call("stack-posq", {s, y}), NIL);
  EXPECT_EQ(call("stack-posn", {s, y}), num(1));  // equal strings match
  LispObject l1 = cons(num(1), NIL);
  GcProtect gl(l1);
  stack_push(s, l1);
  EXPECT_EQ(call("stack-posn", {s, cons(num(1), NIL)}), NIL);  // conses only by identity
  EXPECT_EQ(call("stack-posn", {s, l1}), num(0));
  stack_pop(s);
  EXPECT_EQ(call("stack-delq", {s, x}), s);
  EXPECT_EQ(printed(s), "{2 1}");
  EXPECT_LISP_ERROR(call("stack-delq", {s}), "too few arguments");
  EXPECT_LISP_ERROR(call("stack-delq", {s, x, T}), "too many arguments");
}

TEST_F(StackTest, DelqAcrossSegments) {
  fill(0);
  for (int i = 0; i < 400; ++i) stack_push(s, num(i % 3));
  call("stack-delq", {s, num(0)});
  EXPECT_EQ(stack_count(s), 266u);
  bool ok = true;
  for (std::uint32_t k = 0; k < 266; ++k) ok = ok && stack_elt(s, static_cast<std::int32_t>(265 - k)) == num(k % 2 + 1);
  EXPECT_TRUE(ok);
}

TEST_F(StackTest, ReverseCutAndCopy) {
  fill(4);  // {3 2 1 0}
  EXPECT_EQ(printed(call("stack-reverse", {s, num(0)})), "{0 1 2 3}");
  EXPECT_EQ(printed(call("stack-reverse", {s})), "{3 2 1 0}");
  EXPECT_EQ(printed(call("stack-reverse", {s, num(3)})), "{1 2 3 0}");
  EXPECT_LISP_ERROR(call("stack-reverse", {s, num(4)}), "bad argument value: stack index out of range: 4");
  EXPECT_EQ(printed(call("stack-cut", {s, num(2)})), "{3 0}");
  EXPECT_LISP_ERROR(call("stack-cut", {s, num(3)}), "bad argument value: length out of stack: 3");
  EXPECT_LISP_ERROR(call("stack-cut", {s, num(-1)}), "bad argument value: length out of stack: -1");

  LispObject target = call("list->stack", {cons(num(9), NIL)});
  GcProtect gp(target);
  EXPECT_EQ(call("stack-copy", {s, target}), target);
  EXPECT_EQ(printed(target), "{3 0 9}");
  EXPECT_EQ(call("stack-copy", {s, s}), s);
  EXPECT_EQ(printed(s), "{3 0}");
  EXPECT_LISP_ERROR(call("stack-copy", {s, num(1)}), "bad argument type: stackp 1");
  EXPECT_EQ(call("stack-empty", {s}), s);
  EXPECT_EQ(call("stack-empty-p", {s}), T);
}

TEST(StackLibrary, TypeChecks) {
  const char* one_arg[] = {"stack-length", "stack-empty-p", "stack-empty", "stack-top", "stack-pop",
                           "stack-pop?", "stack-top?", "stack-reverse", "stack->list", "stack-copy",
                           "_stack-weakness"};
  for (const char* fn : one_arg) EXPECT_LISP_ERROR(call(fn, {num(5)}), "bad argument type: stackp 5") << fn;
  EXPECT_LISP_ERROR(call("stack-push", {NIL, num(1)}), "bad argument type: stackp nil");
  EXPECT_EQ(call("stackp", {num(5)}), NIL);
  LispObject s = call("make-stack");
  GcProtect gp(s);
  EXPECT_EQ(call("stackp", {s}), T);
  EXPECT_EQ(call("stack-push", {s, num(1)}), s);
  EXPECT_EQ(printed(s), "{1}");
}
