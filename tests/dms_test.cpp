// String memory: the string type, body placement and freeing, long bodies,
// compaction, exhaustion, and the Lisp functions of string memory.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "kern/dm/dms.h"
#include "kern/dm/gc.h"
#include "kern/fns/lcons.h"
#include "kern/fns/lvector.h"
#include "kern/io/print.h"
#include "kern/src/eval.h"
#include "kern/src/hash.h"
#include "tests/kernel_test.h"

namespace {


// Text that differs from string to string, so a misplaced body shows.
std::string pattern(int seed, int len) {
  std::string t;
  for (int j = 0; j < len; ++j) t += static_cast<char>('a' + (seed * 7 + j) % 26);
  return t;
}

struct CageLimit {
  explicit CageLimit(std::size_t extra) { cage::set_limit(cage::bytes_in_use() + extra); }
  ~CageLimit() { cage::set_limit(0); }
};

TEST(StringType, PrintsWithAndWithoutEscape) {
  struct Case {
    const char* text;
    bool escape;
    const char* printed;
  };
  for (Case c : {Case{"abc", false, "abc"}, Case{"abc", true, "\"abc\""}, Case{"", true, "\"\""},
                 Case{"a\"b\\c", true, "\"a\\\"b\\\\c\""}, Case{"a\"b\\c", false, "a\"b\\c"}}) {
    LispObject s = make_string_copy(c.text);
    EXPECT_EQ(print_to_string(s, c.escape), c.printed) << c.text;
  }
}

TEST(StringType, EqualComparesLengthAndBytes) {
  struct Case {
    std::string a, b;
    bool equal;
  };
  for (const Case& c : {Case{"abc", "abc", true}, Case{"abc", "abd", false}, Case{"ab", "abc", false},
                        Case{std::string("a\0b", 3), std::string("a\0c", 3), false}, Case{"", "", true}}) {
    LispObject a = make_string_copy(c.a.data(), static_cast<std::int32_t>(c.a.size()));
    GcProtect gp(a);
    LispObject b = make_static_string(c.b.data(), static_cast<std::int32_t>(c.b.size()));
    EXPECT_EQ(string_type.equal(a, b), c.equal) << c.a << " / " << c.b;
  }
}

TEST(StringType, StaticAndDynamicStrings) {
  collect("dms test");  // no garbage static string left to be counted down
  std::int32_t statics = string_memory_stats().static_strings;
  const char* literal = "abc";
  LispObject st = make_static_string(literal);
  GcProtect gp(st);
  EXPECT_TRUE(static_string_p(st));
  EXPECT_EQ(string_memory_stats().static_strings, statics + 1);
  EXPECT_NE(string_chars(st), literal);  // copied into the cage
  EXPECT_TRUE(cage::committed(string_chars_off(st), 4));
  EXPECT_EQ(std::string(string_chars(st)), "abc");
  EXPECT_LISP_ERROR(check_string_mutable(st), "static string can't be changed: \"abc\"");

  LispObject dyn = make_dynamic_string(5);
  GcProtect gp2(dyn);
  EXPECT_FALSE(static_string_p(dyn));
  EXPECT_EQ(string_length(dyn), 5);
  EXPECT_EQ(std::string(string_chars(dyn), 6), std::string(6, '\0'));
  EXPECT_EQ(error_of([&] { check_string_mutable(dyn); }), "");

  LispObject e = empty_string();
  EXPECT_EQ(empty_string(), e);
  EXPECT_TRUE(static_string_p(e));
  EXPECT_EQ(string_length(e), 0);
  EXPECT_EQ(*string_chars(e), '\0');
  EXPECT_EQ(error_of([&] { check_string_mutable(e); }), "");
}

TEST(StringType, PredicatesOfStringMemory) {
  LispObject st = make_static_string("lit");
  GcProtect gp(st);
  LispObject dyn = make_string_copy("dyn");
  GcProtect gp2(dyn);
  LispObject full = make_dynamic_string(1005);  // 1006 bytes: one page exactly
  GcProtect gp3(full);
  std::int32_t runs = string_memory_stats().long_runs;
  LispObject lng = make_dynamic_string(1006);  // 1007 bytes: a run of two pages
  GcProtect gp4(lng);
  EXPECT_EQ(string_memory_stats().long_runs, runs + 1);
  EXPECT_EQ(string_chars(lng)[1006], '\0');

  struct Case {
    LispObject o;
    bool s, d, l;
  };
  for (Case c : {Case{st, true, false, false}, Case{empty_string(), true, false, false},
                 Case{dyn, false, true, false}, Case{full, false, true, false}, Case{lng, false, true, true},
                 Case{make_shortnum(5), false, false, false}, Case{NIL, false, false, false}}) {
    EXPECT_EQ(call("_sstringp", {c.o}), lisp_bool(c.s)) << print_to_string(c.o);
    EXPECT_EQ(call("_dstringp", {c.o}), lisp_bool(c.d)) << print_to_string(c.o);
    EXPECT_EQ(call("_lstringp", {c.o}), lisp_bool(c.l)) << print_to_string(c.o);
  }
}

TEST(StringType, FullPageSize) {
  struct Case {
    std::int32_t n, size;
  };
  for (Case c : {Case{1, 1006}, Case{1006, 1006}, Case{1007, 2030}, Case{2030, 2030}, Case{2031, 3054}}) {
    EXPECT_EQ(call("_string-full-page-size", {make_fixnum(c.n)}), make_fixnum(c.size)) << c.n;
  }
  EXPECT_LISP_ERROR(call("_string-full-page-size", {make_string_copy("x")}), "bad argument type: fixnump: \"x\"");
}

// Raw bodies, no string nodes: nothing here may allocate, or a compaction
// would drop them.
TEST(StringBodies, FreeingTheLastBodyMovesTheBumpBackAnEarlierOneLeavesAHole) {
  std::int32_t filler_size = string_memory_stats().current_room;
  std::uint32_t filler = filler_size > 0 ? string_body_alloc(static_cast<std::uint32_t>(filler_size)) : 0;
  std::uint32_t a = string_body_alloc(400);  // starts a fresh page
  ASSERT_NE(a, 0u);
  EXPECT_EQ(a % 1024, 18u);
  EXPECT_EQ(string_memory_stats().current_room, 606);

  StringMemoryStats before = string_memory_stats();
  std::uint32_t b = string_body_alloc(100);
  EXPECT_EQ(b, a + 400);
  string_body_free(b, 100);
  StringMemoryStats after = string_memory_stats();
  EXPECT_EQ(after.current_room, 606);
  EXPECT_EQ(after.holes, before.holes);
  EXPECT_EQ(after.in_use, before.in_use);

  b = string_body_alloc(100);
  std::uint32_t c = string_body_alloc(50);
  string_body_free(b, 100);
  after = string_memory_stats();
  EXPECT_EQ(after.state, 1);
  EXPECT_EQ(after.holes, before.holes + 100);
  EXPECT_EQ(after.current_room, 456);
  string_body_free(c, 50);  // the bump comes back to c; b's hole stays
  EXPECT_EQ(string_memory_stats().current_room, 506);
  string_body_free(a, 400);
  if (filler != 0) string_body_free(filler, static_cast<std::uint32_t>(filler_size));
}

// More than 2 GiB of live bodies are counted exactly.  The bodies are only
// taken, never written, so the pages behind them are never touched.
TEST(StringBodies, LiveBytesPastTwoGigabytesAreCounted) {
  constexpr std::uint32_t BODY = 32'000'000;  // a run of 31,250 pages
  constexpr int N = 70;                       // 2.24e9 bytes
  std::int64_t before = string_memory_stats().in_use;
  std::vector<std::uint32_t> bodies;
  for (int i = 0; i < N; ++i) {
    std::uint32_t b = string_body_alloc(BODY);
    ASSERT_NE(b, 0u) << i;
    bodies.push_back(b);
  }
  EXPECT_EQ(string_memory_stats().in_use, before + std::int64_t{N} * BODY);
  EXPECT_GT(string_memory_stats().in_use, std::int64_t{INT32_MAX});
  for (std::uint32_t b : bodies) string_body_free(b, BODY);
  EXPECT_EQ(string_memory_stats().in_use, before);
}

// The body is longer than all live cage blocks together, so that no free
// room which earlier tests left in the string area can serve it.
TEST(StringBodies, ABodyThatCannotBeHadIsAnError) {
  const auto len = static_cast<std::int32_t>(cage::bytes_in_use() + 200000);
  CageLimit limit(4096);
  EXPECT_LISP_ERROR(make_dynamic_string(len), "no memory for string body: " + std::to_string(len));
}

TEST(StringCompaction, SurvivorsKeepTheirContentsAndPagesAreReleased) {
  constexpr int N = 400;
  LispObject v = make_vector(N);
  GcProtect gp(v);
  std::vector<std::string> texts(N);
  for (int i = 0; i < N; ++i) {
    int len = i % 50 == 0 ? 1500 + i : (i * 37) % 180 + 1;
    texts[i] = pattern(i, len);
    LispObject s = make_string_copy(texts[i].data(), len);
    vector_elt(v, i) = s;
  }
  int pages_full = dmstr_area.pages_used();
  for (int i = 0; i < N; ++i)
    if (i % 7 != 0) vector_elt(v, i) = NIL;
  collect("dms test");

  std::vector<std::uint32_t> bodies(N);
  for (int i = 0; i < N; i += 7) bodies[i] = string_chars_off(vector_elt(v, i));
  LispObject answer = call("_scompact", {});
  ASSERT_TRUE(consp(answer));
  EXPECT_GE(fixnum_value(car_ref(answer)), 0);
  EXPECT_GE(fixnum_value(cdr_ref(answer)), (N + 6) / 7);

  for (int i = 0; i < N; i += 7) {
    LispObject s = vector_elt(v, i);
    EXPECT_EQ(text_of(s), texts[i]) << i;
    EXPECT_EQ(string_chars(s)[string_length(s)], '\0') << i;
    EXPECT_LE(string_chars_off(s), bodies[i]) << i;  // bodies only move down
  }
  EXPECT_LT(dmstr_area.pages_used(), pages_full);
  StringMemoryStats st = string_memory_stats();
  EXPECT_EQ(st.holes, 0);
  EXPECT_EQ(st.state, 0);
  EXPECT_FALSE(string_compaction_needed());
}

// A copy whose source is another string's body must survive the collection
// (and compaction) that allocating the copy can cause.
TEST(StringCompaction, CopyOfABodyThatMovesDuringTheAllocation) {
  LispObject keeper = make_string_copy("keeper"), filler = NIL, s0 = NIL, s1 = NIL;
  GcProtect gp(keeper, filler, s0, s1);
  collect("dms test");
  string_compact(true);  // packed memory, no holes
  std::int32_t room = string_memory_stats().current_room;
  if (room > 0) filler = make_dynamic_string(room - 1);
  s0 = make_dynamic_string(400);
  std::string text = pattern(3, 300);
  s1 = make_string_copy(text.data(), 300);
  ASSERT_EQ(page_beg(string_chars_off(s1)), page_beg(string_chars_off(s0)));
  ASSERT_LT(string_chars_off(s0), string_chars_off(s1));
  s0 = NIL;
  collect("dms test");  // s0's body becomes a hole in front of s1
  ASSERT_EQ(string_body_alloc(0x7ffffff0u), 0u);  // a failed allocation asks for compaction
  ASSERT_TRUE(string_compaction_needed());

  std::uint32_t before = string_chars_off(s1);
  LispObject copy = NIL;
  {
    StressScope stress;
    copy = make_string_copy(string_chars(s1), 300);
  }
  EXPECT_NE(string_chars_off(s1), before);
  EXPECT_EQ(text_of(s1), text);
  EXPECT_EQ(text_of(copy), text);
}

}  // namespace
