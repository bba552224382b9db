// The string library from native code: what the case file
// (tests/cases/strings.cases) cannot say, such as bodies that move while a
// function reads them, every byte value at once, stream-buffer targets, the
// empty static string and the native operations.
#include <cstdint>
#include <string>

#include "kern/dm/dms.h"
#include "kern/src/gcprotect.h"
#include "kern/fns/lstring.h"
#include "kern/io/streambuf.h"
#include "kern/src/symbol.h"
#include "tests/kernel_test.h"

namespace {

using namespace std::string_literals;

LispObject str(const std::string& bytes) {
  return make_string_copy(bytes.data(), static_cast<std::int32_t>(bytes.size()));
}

// ---- construction and access ------------------------------------------------------

// A nameless symbol gets its name while its string is being read, which
// allocates before the result does.
TEST(StringLibConstruct, NamelessSymbolIsNamedAsADesignator) {
  LispObject s = make_symbol(NIL);
  GcProtect gp(s);
  LispObject r = call("strcat", {s, str("-"), s});
  ASSERT_TRUE(stringp(r));
  std::string name = symbol_name_chars(s);
  EXPECT_EQ(name.rfind("_SYM_@", 0), 0u);
  EXPECT_EQ(text_of(r), name + "-" + name);
}

// Bodies of several pages, the pieces read after the result is made.
TEST(StringLibConstruct, LongConcatenation) {
  LispObject a = str(std::string(3000, 'a'));
  GcProtect gp(a);
  LispObject b = str(std::string(2500, 'b'));
  GcProtect gp2(b);
  LispObject r = call("concat", {a, b, a});
  EXPECT_EQ(text_of(r), std::string(3000, 'a') + std::string(2500, 'b') + std::string(3000, 'a'));
  EXPECT_EQ(string_chars(r)[string_length(r)], '\0');
}

// ---- comparison --------------------------------------------------------------------

TEST(StringLibCompare, NativeOrder) {
  struct Case {
    std::string a, b;
    bool fold;
    int sign;
  };
  for (const Case& c : {Case{"abc", "abd", false, -1}, Case{"abd", "abc", false, 1}, Case{"ab", "abc", false, -1},
                        Case{"abc", "ab", false, 1}, Case{"", "", false, 0}, Case{"\x80", "\x7f", false, 1},
                        Case{"abc", "ABC", true, 0}, Case{"abc", "ABC", false, 1}}) {
    LispObject a = str(c.a);
    GcProtect gp(a);
    LispObject b = str(c.b);
    int order = string_compare(a, b, c.fold);
    EXPECT_EQ((order > 0) - (order < 0), c.sign) << c.a << " / " << c.b;
  }
}

// ---- keyed scramble ------------------------------------------------------------------------

// Every byte value, NUL and 128..255 included, comes back after a second
// pass from the same start, and the bytes before the start never change.
TEST(StringLibCrunch, SecondPassRestores) {
  std::string all;
  for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
  for (int start : {0, 1, 100, 255}) {
    LispObject s = str(all);
    GcProtect gp(s);
    LispObject key = str("\xfe\x01z\x80");
    GcProtect gp2(key);
    call("_nstring-crunch", {key, s, make_fixnum(start)});
    EXPECT_EQ(text_of(s).substr(0, static_cast<std::size_t>(start)), all.substr(0, static_cast<std::size_t>(start)));
    EXPECT_NE(text_of(s), all) << start;
    call("_nstring-crunch", {key, s, make_fixnum(start)});
    EXPECT_EQ(text_of(s), all) << start;
  }
}

// The key is read before the target changes.
TEST(StringLibCrunch, KeyMayBeTheTarget) {
  LispObject s = str("xyz");
  GcProtect gp(s);
  call("_nstring-crunch", {s, s});
  std::string expected = "xyz";
  string_crunch("xyz", 3, expected.data(), 0, 3);
  EXPECT_EQ(text_of(s), expected);
}

TEST(StringLibCrunch, StreamBufferTarget) {
  LispObject sb = make_streambuf(str("xyz"));
  GcProtect gp(sb);
  EXPECT_EQ(call("_nstring-crunch", {str("ab"), sb}), sb);
  EXPECT_EQ(text_of(streambuf_string(sb)), "{zy");
  LispObject fixed = make_streambuf(make_static_string("xyz"));
  GcProtect gp2(fixed);
  EXPECT_LISP_ERROR(call("_nstring-crunch", {str("ab"), fixed}), "static string can't be changed: \"xyz\"");
}

// ---- static strings ---------------------------------------------------------------------------

// The functions that change a string refuse a static one (the case file
// shows it on *gensym-prefix*), but an empty static string has no byte to
// change: they take it, and the element setters find no position in it.
TEST(StringLibStatic, EmptyStaticStringIsNotRefused) {
  LispObject empty = make_static_string("", 0);
  GcProtect gp(empty);
  EXPECT_EQ(call("nstring-upcase", {empty}), empty);
  EXPECT_EQ(call("_nstring-crunch", {str("ab"), empty}), empty);
  for (const char* fn : {"char<-", "string-elt<-"})
    EXPECT_LISP_ERROR(call(fn, {empty, make_fixnum(120), make_fixnum(0)}),
                      "bad argument value: string position out of range 0")
        << fn;
}

// ---- native operations ------------------------------------------------------------------------

TEST(StringLibNative, SearchAndSubseq) {
  struct Case {
    std::string pattern, s;
    std::int32_t start, at;
  };
  for (const Case& c : {Case{"na", "banana", 0, 2}, Case{"na", "banana", 3, 4}, Case{"na", "banana", 5, -1},
                        Case{"", "", 0, 0}, Case{"a", "", 0, -1}, Case{"\0"s, "a\0"s, 0, 1}}) {
    LispObject p = str(c.pattern);
    GcProtect gp(p);
    LispObject s = str(c.s);
    EXPECT_EQ(string_search(p, s, c.start), c.at) << c.pattern << " in " << c.s;
  }
  LispObject s = str("hello");
  GcProtect gp(s);
  LispObject sub = string_subseq(s, 1, 4);
  EXPECT_EQ(text_of(sub), "ell");
  EXPECT_EQ(string_chars(sub)[3], '\0');  // every new string ends in NUL
}

}  // namespace
