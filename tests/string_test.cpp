// The string library: construction and access, comparison, search,
// trimming, case and translation, substitution and moving, the keyed
// scramble, and the rules every function shares (designators, index
// checks, static strings, bytes 0 and 128..255, bodies that move).
#include <cstdint>
#include <string>
#include <vector>

#include "kern/dm/dms.h"
#include "kern/dm/gc.h"
#include "kern/fns/lcons.h"
#include "kern/fns/lstring.h"
#include "kern/io/print.h"
#include "kern/io/reader.h"
#include "kern/io/streambuf.h"
#include "kern/src/eval.h"
#include "kern/src/hash.h"
#include "kern/src/symbol.h"
#include "tests/kernel_test.h"

namespace {

using namespace std::string_literals;

LispObject str(const std::string& bytes) {
  return make_string_copy(bytes.data(), static_cast<std::int32_t>(bytes.size()));
}

// ---- table rows ----------------------------------------------------------------------

// An argument of a row, made when the row runs.
struct Arg {
  enum Kind { BYTES, STATIC, INT, NIL_ARG, SYMBOL, READ } kind;
  std::string text;
  std::int32_t value = 0;

  Arg(std::string bytes) : kind(BYTES), text(std::move(bytes)) {}
  Arg(const char* bytes) : kind(BYTES), text(bytes) {}
  Arg(std::int32_t v) : kind(INT), value(v) {}
  Arg(Kind k, std::string t) : kind(k), text(std::move(t)) {}

  LispObject make() const {
    switch (kind) {
      case BYTES:
        return str(text);
      case STATIC:
        return make_static_string(text.data(), static_cast<std::int32_t>(text.size()));
      case INT:
        return make_fixnum(value);
      case NIL_ARG:
        return NIL;
      case SYMBOL:
        // A fresh symbol: an interned one may carry a name of another case
        // given by an earlier test, since packages ignore case.
        return text == "t" ? T : make_symbol(str(text));
      case READ:
        return car_ref(read_from_string(str(text), true, NIL, 0, static_cast<std::int32_t>(text.size()), false));
    }
    return NIL;
  }
};
const Arg nil_arg(Arg::NIL_ARG, "");
const Arg t_arg(Arg::SYMBOL, "t");
Arg sym(const char* name) { return Arg(Arg::SYMBOL, name); }
Arg stat(std::string bytes) { return Arg(Arg::STATIC, std::move(bytes)); }
Arg lisp(const char* text) { return Arg(Arg::READ, text); }  // read, not evaluated

// What a row must give: a string with these bytes, this printed value, or
// this error.  "same" is the in-place answer: the changed argument itself.
struct Want {
  enum Kind { BYTES, PRINTS, ERROR, SAME } kind;
  std::string text;
};
Want yields(std::string bytes) { return {Want::BYTES, std::move(bytes)}; }
Want prints(const char* text) { return {Want::PRINTS, text}; }
Want fails(const char* message) { return {Want::ERROR, message}; }
Want same() { return {Want::SAME, ""}; }

struct Row {
  const char* fn;
  std::vector<Arg> args;
  Want want;
  int changed;        // index of the argument changed in place, or -1
  std::string after;  // its bytes after the call

  Row(const char* f, std::vector<Arg> a, Want w, int c = -1, std::string b = "")
      : fn(f), args(std::move(a)), want(std::move(w)), changed(c), after(std::move(b)) {}
};

LispObject pins[8];
GC_PROTECT_BLOCK(pins, 8);

void run_row(const Row& r, int index) {
  SCOPED_TRACE(std::string(r.fn) + " row " + std::to_string(index));
  for (LispObject& p : pins) p = NIL;
  for (std::size_t i = 0; i < r.args.size(); ++i) pins[i] = r.args[i].make();
  LispObject value = NIL;
  GcProtect gp(value);
  std::string error = error_of([&] { value = call(r.fn, std::vector<LispObject>(pins, pins + r.args.size())); });
  switch (r.want.kind) {
    case Want::ERROR:
      EXPECT_EQ(error, r.want.text);
      break;
    case Want::BYTES:
      ASSERT_EQ(error, "");
      ASSERT_TRUE(stringp(value));
      EXPECT_EQ(text_of(value), r.want.text);
      break;
    case Want::PRINTS:
      ASSERT_EQ(error, "");
      EXPECT_EQ(print_to_string(value), r.want.text);
      break;
    case Want::SAME:
      ASSERT_EQ(error, "");
      ASSERT_GE(r.changed, 0);
      EXPECT_EQ(value, pins[r.changed]);
      break;
  }
  if (r.changed >= 0) {
    EXPECT_EQ(text_of(pins[r.changed]), r.after);
  }
}

void run_rows(const std::vector<Row>& rows) {
  for (std::size_t i = 0; i < rows.size(); ++i) run_row(rows[i], static_cast<int>(i));
}

constexpr const char* NOT_DESIGNATOR_5 = "bad argument type: (or stringp symbolp): 5";

// ---- construction and access ------------------------------------------------------

TEST(StringLibConstruct, PredicatesLengthsAndNewStrings) {
  run_rows({
      {"stringp", {"abc"}, prints("T")},
      {"stringp", {sym("abc")}, prints("nil")},
      {"stringp", {nil_arg}, prints("nil")},
      {"stringp", {5}, prints("nil")},
      {"string-length", {""}, prints("0")},
      {"string-length", {"a\0b"s}, prints("3")},
      {"string-length", {sym("abc")}, prints("3")},
      {"string-length", {5}, fails(NOT_DESIGNATOR_5)},
      {"string-length", {nil_arg}, fails("bad argument type: (or stringp symbolp): nil")},
      {"strlen", {}, fails("too few arguments")},
      {"strlen", {"ab", sym("abc"), ""}, prints("5")},
      {"strlen", {"a", 5}, fails(NOT_DESIGNATOR_5)},
      {"make-string", {0}, yields("")},
      {"make-string", {3}, yields("   ")},
      {"make-string", {3, nil_arg}, yields("   ")},
      {"make-string", {3, 97}, yields("aaa")},
      {"make-string", {2, 256 + 97}, yields("aa")},
      {"make-string", {2, -256 + 97}, yields("aa")},
      {"make-string", {2, 0}, yields("\0\0"s)},
      {"make-string", {2, 255}, yields("\xff\xff")},
      {"make-string", {-1}, fails("bad argument value: non-negative: -1")},
      {"make-string", {sym("x")}, fails("bad argument type: fixnump: x")},
      {"make-string", {1, "a"}, fails("bad argument type: fixnump: \"a\"")},
      {"make-string", {}, fails("too few arguments")},
      {"make-string", {1, 2, 3}, fails("too many arguments")},
      {"chr", {65}, yields("A")},
      {"chr", {0}, yields("\0"s)},
      {"chr", {255}, yields("\xff")},
      {"chr", {256 + 66}, yields("B")},
      {"chr", {"A"}, fails("bad argument type: fixnump: \"A\"")},
      {"string->list", {""}, prints("nil")},
      {"string->list", {"a\xff\0"s}, prints("(97 255 0)")},
      {"string->list", {sym("ab")}, prints("(97 98)")},
      {"string->list", {5}, fails(NOT_DESIGNATOR_5)},
  });
}

TEST(StringLibConstruct, CharAtTheEndsAndPastThem) {
  for (const char* fn : {"char", "string-elt"}) {
    run_rows({
        {fn, {"abc", 0}, prints("97")},
        {fn, {"abc", 2}, prints("99")},
        {fn, {"abc", 3}, fails("bad argument value: string position out of range 3")},
        {fn, {"", 0}, fails("bad argument value: string position out of range 0")},
        {fn, {"abc", -1}, fails("bad argument value: non-negative: -1")},
        {fn, {"abc", "1"}, fails("bad argument type: fixnump: \"1\"")},
        {fn, {"\xff\0"s, 0}, prints("255")},
        {fn, {"\xff\0"s, 1}, prints("0")},
        {fn, {sym("abc"), 0}, fails("bad argument type: stringp abc")},
    });
  }
}

TEST(StringLibConstruct, CharSetStoresTheLowByteInPlace) {
  for (const char* fn : {"char<-", "string-elt<-"}) {
    run_rows({
        {fn, {"abc", 120, 1}, prints("120"), 0, "axc"},
        {fn, {"abc", 120, 2}, prints("120"), 0, "abx"},
        {fn, {"abc", 256 + 120, 0}, prints("376"), 0, "xbc"},
        {fn, {"abc", -1, 0}, prints("-1"), 0, "\xff" "bc"},
        {fn, {"abc", 0, 1}, prints("0"), 0, "a\0c"s},
        {fn, {"abc", 120, 3}, fails("bad argument value: string position out of range 3"), 0, "abc"},
        {fn, {"abc", 120, -1}, fails("bad argument value: non-negative: -1"), 0, "abc"},
        {fn, {"abc", "x", 1}, fails("bad argument type: fixnump \"x\""), 0, "abc"},
        {fn, {sym("abc"), 120, 0}, fails("bad argument type: stringp abc")},
        {fn, {stat("abc"), 120, 0}, fails("static string can't be changed: \"abc\""), 0, "abc"},
        {fn, {stat(""), 120, 0}, fails("bad argument value: string position out of range 0")},
    });
  }
}

TEST(StringLibConstruct, ConcatenationAndSubsequences) {
  for (const char* fn : {"concat", "strcat", "string-append"}) {
    run_rows({
        {fn, {}, yields("")},
        {fn, {sym("abc"), "d"}, yields("abcd")},
        {fn, {"a\0"s, "", "\xff"}, yields("a\0\xff"s)},
        {fn, {"a", 5}, fails(NOT_DESIGNATOR_5)},
    });
  }
  run_rows({
      {"string-subseq", {"hello", 0}, yields("hello")},
      {"string-subseq", {"hello", 5}, yields("")},
      {"string-subseq", {"hello", 1, 3}, yields("el")},
      {"string-subseq", {"hello", 2, 2}, yields("")},
      {"string-subseq", {"hello", 1, nil_arg}, yields("ello")},
      {"string-subseq", {sym("hello"), 4, 5}, yields("o")},
      {"string-subseq", {"", 0, 0}, yields("")},
      {"string-subseq", {"a\0\xff"s, 1}, yields("\0\xff"s)},
      {"string-subseq", {"hello", 6}, fails("bad argument value: string position out of range 6")},
      {"string-subseq", {"hello", 0, 6}, fails("bad argument value: string position out of range 6")},
      {"string-subseq", {"hello", 3, 2}, fails("bad argument value: string position out of range 2")},
      {"string-subseq", {"hello", -1}, fails("bad argument value: non-negative: -1")},
      {"string-subseq", {"hello"}, fails("too few arguments")},
      {"string-subseq", {"hello", 0, 1, 2}, fails("too many arguments")},
      {"substr", {"hello", 1}, yields("ello")},
      {"substr", {"hello", 1, 2}, yields("el")},
      {"substr", {"hello", 1, 100}, yields("ello")},
      {"substr", {"hello", 0, 0}, yields("")},
      {"substr", {"hello", 5}, yields("")},
      {"substr", {"hello", 5, 3}, yields("")},
      {"substr", {"hello", 6}, fails("bad argument value: string position out of range 6")},
      {"substr", {"hello", 0, -1}, fails("bad argument value: non-negative: -1")},
      {"substr", {5, 0}, fails(NOT_DESIGNATOR_5)},
  });
}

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

TEST(StringLibCompare, ChainsOfNeighbours) {
  run_rows({
      {"string=", {"abc", "abc"}, prints("T")},
      {"string=", {"abc", "abd"}, prints("nil")},
      {"string=", {"abc", "ab"}, prints("nil")},
      {"string=", {"", ""}, prints("T")},
      {"string=", {"a", "a", "a"}, prints("T")},
      {"string=", {"a", "a", "b"}, prints("nil")},
      {"string=", {sym("abc"), "abc"}, prints("T")},
      {"string=", {"a\0b"s, "a\0b"s}, prints("T")},
      {"string=", {"a\0b"s, "a\0c"s}, prints("nil")},
      {"string=", {"a", "A"}, prints("nil")},
      {"string=", {"abc"}, fails("too few arguments")},
      {"string=", {}, fails("too few arguments")},
      {"string=", {"a", "b", 5}, fails(NOT_DESIGNATOR_5)},
      {"string<", {"ab", "abc"}, prints("T")},
      {"string<", {"abc", "abc"}, prints("nil")},
      {"string<", {"abc", "ab"}, prints("nil")},
      {"string<", {"", "a"}, prints("T")},
      {"string<", {"", ""}, prints("nil")},
      {"string<", {"a", "\xff"}, prints("T")},
      {"string<", {"\xff", "a"}, prints("nil")},
      {"string<", {"a\0"s, "a\x01"}, prints("T")},
      {"string<", {"a", "b", "c"}, prints("T")},
      {"string<", {"a", "c", "b"}, prints("nil")},
      {"string<", {"_", "a"}, prints("T")},
      {"string<", {"a"}, fails("too few arguments")},
      {"string-equal", {"abc", "ABC"}, prints("T")},
      {"string-equal", {"abc", "ABD"}, prints("nil")},
      {"string-equal", {"a[", "A["}, prints("T")},
      {"string-equal", {"[", "{"}, prints("nil")},
      {"string-equal", {"\xe0", "\xc0"}, prints("nil")},
      {"string-equal", {"a", "A", "a"}, prints("T")},
      {"string-lessp", {"abc", "ABD"}, prints("T")},
      {"string-lessp", {"ABC", "abc"}, prints("nil")},
      {"string-lessp", {"ab", "ABC"}, prints("T")},
      {"string-lessp", {"_", "a"}, prints("nil")},  // "_" sorts after "A"
      {"string-lessp", {"a"}, fails("too few arguments")},
  });
}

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

// ---- search ------------------------------------------------------------------------

TEST(StringLibSearch, CountAndPosition) {
  run_rows({
      {"string-count", {97, "banana"}, prints("3")},
      {"string-count", {97, "banana", 2}, prints("2")},
      {"string-count", {97, "banana", 6}, prints("0")},
      {"string-count", {97, sym("banana")}, prints("3")},
      {"string-count", {256 + 97, "banana"}, prints("3")},
      {"string-count", {0, "a\0b\0"s}, prints("2")},
      {"string-count", {255, "\xff\xff"}, prints("2")},
      {"string-count", {97, "banana", 7}, fails("bad argument value: string position out of range 7")},
      {"string-count", {97, "banana", -1}, fails("bad argument value: non-negative: -1")},
      {"string-count", {"a", "banana"}, fails("bad argument type: fixnump \"a\"")},
      {"string-count", {97, 5}, fails(NOT_DESIGNATOR_5)},
      {"string-count", {97}, fails("too few arguments")},
      {"string-count", {97, "a", 0, 0}, fails("too many arguments")},
      {"string-position", {97, "banana"}, prints("1")},
      {"string-position", {97, "banana", 2}, prints("3")},
      {"string-position", {97, "banana", 0, t_arg}, prints("5")},
      {"string-position", {98, "banana", 0, t_arg}, prints("0")},
      {"string-position", {98, "banana", 1, t_arg}, prints("nil")},
      {"string-position", {97, "banana", 0, nil_arg}, prints("1")},
      {"string-position", {120, "banana"}, prints("nil")},
      {"string-position", {97, "banana", 6}, prints("nil")},
      {"string-position", {97, "", 0, t_arg}, prints("nil")},
      {"string-position", {256 + 97, "banana"}, prints("1")},
      {"string-position", {255, "a\xff"}, prints("1")},
      {"string-position", {0, "a\0"s}, prints("1")},
      {"string-position", {97, "banana", 7}, fails("bad argument value: string position out of range 7")},
      {"string-position", {"a", "banana"}, fails("bad argument type: fixnump: \"a\"")},
      {"string-position", {97, "a", 0, t_arg, 1}, fails("too many arguments")},
  });
}

TEST(StringLibSearch, SubstringAndMismatch) {
  run_rows({
      {"string-search", {"na", "banana", 3}, prints("4")},
      {"string-search", {"x", "banana"}, prints("nil")},
      {"string-search", {"na", "banana"}, prints("2")},
      {"string-search", {"banana", "banana"}, prints("0")},
      {"string-search", {"bananas", "banana"}, prints("nil")},
      {"string-search", {"na", "banana", 5}, prints("nil")},
      {"string-search", {"", "banana"}, prints("0")},
      {"string-search", {"", "banana", 6}, prints("6")},
      {"string-search", {"\0b"s, "a\0b"s}, prints("1")},
      {"string-search", {"\xff", "a\xfe\xff"}, prints("2")},
      {"string-search", {sym("na"), sym("banana")}, prints("2")},
      {"string-search", {"a", "banana", 7}, fails("bad argument value: string position out of range 7")},
      {"string-search", {5, "banana"}, fails(NOT_DESIGNATOR_5)},
      {"string-mismatch", {"abc", "abd"}, prints("2")},
      {"string-mismatch", {"abc", "abc", 1, 1}, prints("3")},
      {"string-mismatch", {"abc", "abc"}, prints("3")},
      {"string-mismatch", {"abc", "ab"}, prints("2")},
      {"string-mismatch", {"", "abc"}, prints("0")},
      {"string-mismatch", {"abc", "ABC"}, prints("0")},
      {"string-mismatch", {"abc", "ABC", 0, 0, t_arg}, prints("3")},
      {"string-mismatch", {"abc", "ABD", nil_arg, nil_arg, t_arg}, prints("2")},
      {"string-mismatch", {"\xe0", "\xc0", 0, 0, t_arg}, prints("0")},
      {"string-mismatch", {"xabc", "abc", 1, 0}, prints("4")},
      {"string-mismatch", {"abc", "xabd", 0, 1}, prints("2")},
      {"string-mismatch", {"abc", "abc", 3, 0}, prints("3")},
      {"string-mismatch", {"abc", "abc", 4}, fails("bad argument value: string position out of range 4")},
      {"string-mismatch", {"abc", "abc", 0, 4}, fails("bad argument value: string position out of range 4")},
      {"string-mismatch", {"abc"}, fails("too few arguments")},
      {"string-mismatch", {"a", "b", 0, 0, t_arg, 1}, fails("too many arguments")},
  });
}

// ---- trimming, case, translation ------------------------------------------------------

TEST(StringLibCase, Trimming) {
  run_rows({
      {"string-trim", {" ", "  a b  "}, yields("a b")},
      {"string-trim", {" ", "    "}, yields("")},
      {"string-trim", {" ", ""}, yields("")},
      {"string-trim", {"", "  a "}, yields("  a ")},
      {"string-trim", {"ab", "abcba"}, yields("c")},
      {"string-trim", {"\0"s, "\0x\0"s}, yields("x")},
      {"string-trim", {"\xff", "\xffx\xff"}, yields("x")},
      {"string-trim", {sym("ab"), sym("abxba")}, yields("x")},
      {"string-trim", {5, "a"}, fails(NOT_DESIGNATOR_5)},
      {"string-trim", {" ", 5}, fails(NOT_DESIGNATOR_5)},
      {"string-left-trim", {" ", "  a b  "}, yields("a b  ")},
      {"string-left-trim", {"ab", "ab"}, yields("")},
      {"string-right-trim", {" ", "  a b  "}, yields("  a b")},
      {"string-right-trim", {"ab", "ab"}, yields("")},
  });
}

// Only a-z and A-Z change: the neighbours @ [ ` { and bytes 128..255 stay.
TEST(StringLibCase, ConversionCopies) {
  run_rows({
      {"string-downcase", {"HeLLo 1@[`{\xc0\xe0"}, yields("hello 1@[`{\xc0\xe0")},
      {"string-downcase", {sym("ABC")}, yields("abc")},
      {"string-downcase", {""}, yields("")},
      {"string-downcase", {"A\0B"s}, yields("a\0b"s)},
      {"string-downcase", {5}, fails(NOT_DESIGNATOR_5)},
      {"string-upcase", {"hello 1@[`{\xc0\xe0"}, yields("HELLO 1@[`{\xc0\xe0")},
      {"string-upcase", {"azAZ"}, yields("AZAZ")},
      {"string-capitalize", {"hello WORLD 2nd"}, yields("Hello World 2nd")},
      {"string-capitalize", {"a-b_c d\xe9" "f"}, yields("A-B_C D\xe9" "F")},
      {"string-capitalize", {"x2Y zZ9"}, yields("X2y Zz9")},
      {"string-capitalize", {"  "}, yields("  ")},
      {"string-capitalize", {""}, yields("")},
  });
  // The copy is new; the argument is unchanged.
  run_rows({{"string-upcase", {"abc"}, yields("ABC"), 0, "abc"}});
}

TEST(StringLibCase, ConversionInPlace) {
  run_rows({
      {"nstring-downcase", {"HeLLo \xc0"}, same(), 0, "hello \xc0"},
      {"nstring-upcase", {"hello \xe0"}, same(), 0, "HELLO \xe0"},
      {"nstring-capitalize", {"hello WORLD 2nd"}, same(), 0, "Hello World 2nd"},
      {"nstring-upcase", {stat("")}, same(), 0, ""},
      {"nstring-upcase", {sym("abc")}, fails("bad argument type: stringp abc")},
      {"nstring-downcase", {5}, fails("bad argument type: stringp 5")},
  });
}

TEST(StringLibCase, Translation) {
  run_rows({
      {"string-translate", {"ab", "x", "abc"}, yields("xbc"), 2, "abc"},
      {"string-translate", {"aa", "xy", "aba"}, yields("yby")},
      {"string-translate", {"ab", "ba", "abba"}, yields("baab")},
      {"string-translate", {"", "xyz", "abc"}, yields("abc")},
      {"string-translate", {"abc", "", "abc"}, yields("abc")},
      {"string-translate", {"a\0"s, "\0a"s, "a\0a"s}, yields("\0a\0"s)},
      {"string-translate", {"\xff", "A", "\xff\xfe"}, yields("A\xfe")},
      {"string-translate", {sym("a"), sym("b"), sym("aa")}, yields("bb")},
      {"string-translate", {5, "x", "a"}, fails(NOT_DESIGNATOR_5)},
      {"string-translate", {"a", "x", 5}, fails(NOT_DESIGNATOR_5)},
      {"nstring-translate", {"ab", "x", "abc"}, same(), 2, "xbc"},
      {"nstring-translate", {"a", "b", sym("a")}, fails("bad argument type: stringp a")},
  });
}

// The table is made before the target changes, so the target may be its
// own from or to.
TEST(StringLibCase, TranslationThroughTheTargetItself) {
  LispObject s = str("abc");
  GcProtect gp(s);
  EXPECT_EQ(call("nstring-translate", {s, call("string-subseq", {str("bca"), make_fixnum(0)}), s}), s);
  EXPECT_EQ(text_of(s), "bca");
}

// ---- substitution, moving ---------------------------------------------------------------

TEST(StringLibSubst, FirstOccurrence) {
  run_rows({
      {"string-subst", {"X", "na", "banana"}, yields("baXna")},
      {"string-subst", {"X", "na", "banana", 3}, yields("banaX")},
      {"string-subst", {"XYZ", "b", "banana"}, yields("XYZanana")},
      {"string-subst", {"", "na", "banana"}, yields("bana")},
      {"string-subst", {"X", "", "ab"}, yields("Xab")},
      {"string-subst", {"X", "", "ab", 2}, yields("abX")},
      {"string-subst", {"new", "\0"s, "a\0b"s}, yields("anewb")},
      {"string-subst", {"X", "q", "banana"}, same(), 2, "banana"},
      {"string-subst", {"X", "na", "banana", 5}, same(), 2, "banana"},
      {"string-subst", {"X", "q", sym("abc")}, yields("abc")},
      {"string-subst", {sym("Y"), sym("b"), sym("abc")}, yields("aYc")},
      {"string-subst", {"X", "na", "banana", 7}, fails("bad argument value: string position out of range 7")},
      {"string-subst", {5, "a", "b"}, fails(NOT_DESIGNATOR_5)},
      {"string-subst", {"X", "na"}, fails("too few arguments")},
      {"string-subst", {"X", "na", "banana", 0, 0}, fails("too many arguments")},
  });
}

// A symbol's answer, when nothing is replaced, is its name string itself.
TEST(StringLibSubst, UnchangedSymbolAnswersItsName) {
  LispObject s = intern("strlib-subst-name");
  EXPECT_EQ(call("string-subst", {str("X"), str("q"), s}), symbol_name(s));
}

TEST(StringLibSubst, CharacterPairs) {
  run_rows({
      {"string-psubst", {lisp("((97 . \"AA\"))"), "banana", 1}, yields("bAAnAAnAA")},
      {"string-psubst", {lisp("((97 . \"AA\"))"), "banana", 2}, yields("banAAnAA")},
      {"string-psubst", {lisp("((97 . \"1\") (97 . \"2\") (98 . \"B\"))"), "aab"}, yields("11B")},
      {"string-psubst", {lisp("((353 . \"x\"))"), "a"}, yields("x")},
      {"string-psubst", {lisp("((97 . \"\"))"), "banana"}, yields("bnn")},
      {"string-psubst", {lisp("((0 . \"<nul>\"))"), "a\0b"s}, yields("a<nul>b")},
      {"string-psubst", {nil_arg, "abc"}, yields("abc")},
      {"string-psubst", {lisp("((97 . \"X\"))"), "banana", 6}, yields("banana")},
      {"string-psubst", {lisp("((97 . \"X\"))"), sym("ab")}, yields("Xb")},
      {"string-psubst", {lisp("((97 . \"X\"))"), "banana", 7},
       fails("bad argument value: string position out of range 7")},
      {"string-psubst", {lisp("(5)"), "a"}, fails("bad argument type: consp 5")},
      {"string-psubst", {lisp("((a . \"x\"))"), "b"}, fails("bad argument type: fixnump a")},
      {"string-psubst", {lisp("((97 . x))"), "b"}, fails("bad argument type: stringp x")},
      {"string-psubst", {lisp("((97 . \"x\") . 5)"), "a"}, fails("bad list: 5")},
      {"string-psubst", {5, "a"}, fails("bad list: 5")},
      {"string-psubst", {lisp("((97 . \"x\"))")}, fails("too few arguments")},
  });
}

// A circular pair list would never end the walk that checks it.
TEST(StringLibSubst, CircularPairListIsRefused) {
  LispObject pairs = NIL;
  GcProtect gp(pairs);
  pairs = cons(cons(make_fixnum(97), str("x")), NIL);
  cdr_ref(pairs) = pairs;
  EXPECT_LISP_ERROR(call("string-psubst", {pairs, str("a")}), "circular list encountered");
}

TEST(StringLibSubst, MoveIsCutToBothStrings) {
  run_rows({
      {"nstring-move", {"xxxxx", 1, "ab", 0}, prints("3"), 0, "xabxx"},
      {"nstring-move", {"xxxxx", 4, "abc", 0}, prints("5"), 0, "xxxxa"},
      {"nstring-move", {"xxxxx", 0, "abc", 1, 1}, prints("1"), 0, "bxxxx"},
      {"nstring-move", {"xxxxx", 0, "abc", 0, nil_arg}, prints("3"), 0, "abcxx"},
      {"nstring-move", {"xxxxx", 0, "abc", 0, 0}, prints("0"), 0, "xxxxx"},
      {"nstring-move", {"xxxxx", 5, "abc", 0}, prints("5"), 0, "xxxxx"},
      {"nstring-move", {"xxxxx", 0, "abc", 3}, prints("0"), 0, "xxxxx"},
      {"nstring-move", {"xxx", 0, sym("ab"), 0}, prints("2"), 0, "abx"},
      {"nstring-move", {"xxx", 1, "\0\xff"s, 0}, prints("3"), 0, "x\0\xff"s},
      {"nstring-move", {"xxxxx", 6, "abc", 0}, fails("bad argument value: string position out of range 6")},
      {"nstring-move", {"xxxxx", 0, "abc", 4}, fails("bad argument value: string position out of range 4")},
      {"nstring-move", {"xxxxx", 0, "abc", 0, -1}, fails("bad argument value: non-negative: -1")},
      {"nstring-move", {sym("abc"), 0, "x", 0}, fails("bad argument type: stringp abc")},
      {"nstring-move", {"xxxxx", 0, 5, 0}, fails(NOT_DESIGNATOR_5)},
      {"nstring-move", {"xxxxx", 0, "abc"}, fails("too few arguments")},
      {"nstring-move", {"xxxxx", 0, "abc", 0, 1, 2}, fails("too many arguments")},
  });
}

TEST(StringLibSubst, MoveWithinOneString) {
  struct Case {
    int dest_start, src_start;
    const char* answer;
    const char* after;
  };
  for (const Case& c : {Case{2, 0, "6", "ababcd"}, Case{0, 2, "4", "cdefef"}}) {
    LispObject s = str("abcdef");
    GcProtect gp(s);
    LispObject n = call("nstring-move", {s, make_fixnum(c.dest_start), s, make_fixnum(c.src_start)});
    EXPECT_EQ(print_to_string(n), c.answer);
    EXPECT_EQ(text_of(s), c.after);
  }
}

// ---- keyed scramble ------------------------------------------------------------------------

// Key "ab" over "xyz": b^x^a, a^y^b, b^z^a.
TEST(StringLibCrunch, KnownAnswers) {
  run_rows({
      {"_nstring-crunch", {"ab", "xyz"}, same(), 1, "{zy"},
      {"_nstring-crunch", {"ab", "xyz", 1}, same(), 1, "xzy"},
      {"_nstring-crunch", {"ab", "xyz", nil_arg}, same(), 1, "{zy"},
      {"_nstring-crunch", {"ab", "xyz", -5}, same(), 1, "{zy"},
      {"_nstring-crunch", {"ab", "xyz", 3}, same(), 1, "xyz"},
      {"_nstring-crunch", {"ab", "xyz", 10}, same(), 1, "xyz"},
      {"_nstring-crunch", {"key", "hello"}, same(), 1, "fy~bs"},
      {"_nstring-crunch", {"", "xyz"}, same(), 1, "xyz"},
      {"_nstring-crunch", {"a", "xyz"}, same(), 1, "xyz"},
      {"_nstring-crunch", {"a\0b"s, "xyz"}, same(), 1, "xyz"},
      {"_nstring-crunch", {"ab\0zz"s, "xyz"}, same(), 1, "{zy"},
      {"_nstring-crunch", {sym("ab"), "xyz"}, same(), 1, "{zy"},
      {"_nstring-crunch", {"ab", stat("")}, same(), 1, ""},
      {"_nstring-crunch", {"ab", sym("xyz")}, fails("bad argument type: stringp xyz")},
      {"_nstring-crunch", {"ab", "xyz", "1"}, fails("bad argument type: fixnump: \"1\"")},
      {"_nstring-crunch", {5, "xyz"}, fails(NOT_DESIGNATOR_5)},
      {"_nstring-crunch", {"ab"}, fails("too few arguments")},
      {"_nstring-crunch", {"ab", "xyz", 0, 0}, fails("too many arguments")},
  });
}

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

// Every function that changes a string refuses a static one that is not
// empty, and leaves it as it was.
TEST(StringLibStatic, ModifyingFunctionsRefuseStaticStrings) {
  const char* refused = "static string can't be changed: \"abc\"";
  run_rows({
      {"char<-", {stat("abc"), 120, 0}, fails(refused), 0, "abc"},
      {"string-elt<-", {stat("abc"), 120, 0}, fails(refused), 0, "abc"},
      {"nstring-downcase", {stat("abc")}, fails(refused), 0, "abc"},
      {"nstring-upcase", {stat("abc")}, fails(refused), 0, "abc"},
      {"nstring-capitalize", {stat("abc")}, fails(refused), 0, "abc"},
      {"nstring-translate", {"a", "x", stat("abc")}, fails(refused), 2, "abc"},
      {"nstring-move", {stat("abc"), 0, "x", 0}, fails(refused), 0, "abc"},
      {"_nstring-crunch", {"key", stat("abc")}, fails(refused), 1, "abc"},
  });
}

// The functions that answer new strings read static strings like any other.
TEST(StringLibStatic, ReadingFunctionsTakeStaticStrings) {
  run_rows({
      {"string-upcase", {stat("abc")}, yields("ABC"), 0, "abc"},
      {"strcat", {stat("ab"), stat("c")}, yields("abc")},
      {"string-subst", {"X", "b", stat("abc")}, yields("aXc")},
      {"nstring-move", {"xxx", 0, stat("ab"), 0}, prints("2"), 0, "abx"},
  });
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
