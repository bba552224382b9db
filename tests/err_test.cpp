// Error composition, the argument checks, assertion failures, and the cage's
// refusal of addresses outside itself.
#include <string>

#include "kern/dm/dms.h"
#include "kern/dm/gc.h"
#include "kern/src/cage.h"
#include "kern/src/eval.h"
#include "kern/src/hash.h"
#include "kern/src/symbol.h"
#include "tests/kernel_test.h"
#include "tests/testhost.h"

namespace {

TEST(Errors, MessageComposition) {
  LispObject five = make_fixnum(5);
  LispObject s = make_string_copy("a");
  GcProtect gp(s);
  EXPECT_LISP_ERROR(bad_type("symbolp", five), "bad argument type: symbolp 5");
  EXPECT_LISP_ERROR(bad_value("non-negative:", make_fixnum(-1)), "bad argument value: non-negative: -1");
  EXPECT_LISP_ERROR(lisp_error("oops:", five, s), "oops: 5 \"a\"");
  EXPECT_LISP_ERROR(lisp_error_text("no memory for node page:", "DML mixed types"),
                    "no memory for node page: DML mixed types");
  EXPECT_LISP_ERROR(call("_msg-err", {make_string_copy("oops:"), make_fixnum(1), s}), "oops: 1 \"a\"");
  EXPECT_LISP_ERROR(call("_msg-err", {}), "too few arguments");
  EXPECT_LISP_ERROR(call("_msg-err", {five}), "bad argument type: stringp 5");
  EXPECT_LISP_ERROR(call("_bat-err", {make_string_copy("listp")}), "bad argument type: listp");
  EXPECT_LISP_ERROR(call("_bat-err", {five}), "bad argument type: stringp 5");
  EXPECT_LISP_ERROR(call("_bat-err", {make_string_copy("vectorp"), five}), "bad argument type: vectorp 5");
  EXPECT_LISP_ERROR(call("_bat-err", {five, five, five}), "too many arguments");
}

TEST(Errors, NoHookPrintsMessageAndReachesErrorContext) {
  testhost::clear();
  EXPECT_LISP_ERROR(lisp_error("plain failure"), "plain failure");
  EXPECT_EQ(testhost::prompt_output(), "\nerror: plain failure \n");
}

TEST(Errors, OverlongMessageIsTruncated) {
  std::string big(1200, 'x');
  LispObject s = make_string_copy(big.c_str());
  GcProtect gp(s);
  std::string m = error_of([&] { call("_msg-err", {make_string_copy("long:"), s, s}); });
  EXPECT_EQ(m.size(), 1000 + std::string("...\nerror msg too long, truncated").size());
  EXPECT_EQ(m.substr(1000), "...\nerror msg too long, truncated");
}

TEST(Errors, ErrorResetsTheNoMarkAge) {
  gc_nomark_age = 7;
  error_of([] { lisp_error("x"); });
  EXPECT_EQ(gc_nomark_age, -1);
}

TEST(Errors, KeywordArgumentCheck) {
  LispObject a = intern(":ALPHA"), b = intern(":BETA"), c = intern(":GAMMA");
  EXPECT_EQ(keyword_arg_check("test", b, {a, b}), 1);
  EXPECT_LISP_ERROR(keyword_arg_check("gc order", c, {a, b}),
                    "<:GAMMA>: invalid keyword for gc order, valids are: :ALPHA, :BETA");
  EXPECT_LISP_ERROR(keyword_arg_check(nullptr, c, {a}), "<:GAMMA>: invalid keyword, valids are: :ALPHA");
  EXPECT_LISP_ERROR(keyword_arg_check("x", intern("plain"), {a}), "bad argument type: keywordp plain");
}

TEST(Errors, AssertionFailureGoesToPromptThenSignals) {
  testhost::clear();
  std::string m = error_of([] { assert_failed("vectorp(DOAV)", "KERN\\SRC\\HASH", 140); });
  EXPECT_EQ(m, "Assert failed in file KERN\\SRC\\HASH, line 140:\r\nvectorp(DOAV)\r\n");
  EXPECT_EQ(testhost::prompt_output().find(m + "*** OXA: last error can be FATAL ***"), 0u);
}

TEST(Errors, NestedContextsCatchTheirOwnJump) {
  bool inner_caught = false, outer_reached_end = false;
  run_in_error_context(
      [&] {
        LispObject r = run_in_error_context([]() -> LispObject { lisp_error("inner"); }, make_fixnum(3));
        inner_caught = r == make_fixnum(3);
        outer_reached_end = true;
        return NIL;
      },
      NIL);
  EXPECT_TRUE(inner_caught);
  EXPECT_TRUE(outer_reached_end);
}

TEST(Cage, RefusesAddressesOutsideItself) {
  EXPECT_LISP_ERROR(cage::checked_ptr(16, 4), "bad argument value: address outside lisp memory: 16");
  EXPECT_LISP_ERROR(cage::checked_ptr(0xFFFFFF00u, 4),
                    "bad argument value: address outside lisp memory: -256");
  std::uint32_t b = cage::alloc_block(64);
  ASSERT_NE(b, 0u);
  EXPECT_EQ(cage::checked_ptr(b, 64), cage::ptr(b));
  cage::free_block(b);
}

TEST(Cage, BlocksAreReusedAndLimitHolds) {
  std::size_t before = cage::bytes_in_use();
  std::uint32_t a = cage::alloc_block(40000), b = cage::alloc_block(100);
  ASSERT_TRUE(a && b);
  EXPECT_NE(a % 1024, 0u);  // like a malloc block, not page-aligned
  cage::free_block(a);
  std::uint32_t c = cage::alloc_block(30000);
  ASSERT_NE(c, 0u);
  cage::free_block(c);
  cage::free_block(b);
  EXPECT_EQ(cage::bytes_in_use(), before);
  cage::set_limit(before + 4096);
  EXPECT_EQ(cage::alloc_block(8192), 0u);
  cage::set_limit(0);
}

}  // namespace
