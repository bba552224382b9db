// Property lists: get and put on a symbol's list, getf on free-standing
// lists, removal at every position, malformed lists ("bad p-list:"), the
// argument checks, and the location of the plist slot.
#include <string>
#include <vector>

#include "kern/dm/dms.h"
#include "kern/dm/gc.h"
#include "kern/fns/lcons.h"
#include "kern/fns/llist.h"
#include "kern/io/print.h"
#include "kern/src/hash.h"
#include "kern/src/plist.h"
#include "kern/src/symbol.h"
#include "tests/kernel_test.h"

namespace {

LispObject num(std::int32_t v) { return make_fixnum(v); }
LispObject key(const char* name) { return intern(name); }

// The plist of a symbol of its own, empty before and after every test.
class PlistTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sym_ = intern("plisttest-sym");
    symbol_plist(sym_) = NIL;
  }
  void TearDown() override { symbol_plist(sym_) = NIL; }

  // A plist of interned keys and fixnum values: {"a", 1, "b", 2} ...
  static LispObject plist_of(std::vector<LispObject> items, LispObject tail = NIL) {
    LispObject l = tail;
    GcProtect gp(l);
    for (auto i = items.rbegin(); i != items.rend(); ++i) l = cons(*i, l);
    return l;
  }
  void set_plist(std::vector<LispObject> items, LispObject tail = NIL) { symbol_plist(sym_) = plist_of(items, tail); }
  std::string plist() const { return printed(symbol_plist(sym_)); }
  std::string outcome(const char* fn, std::vector<LispObject> args) {
    std::string value;
    std::string error = error_of([&] { value = printed(call(fn, args)); });
    return error.empty() ? value : "error: " + error;
  }

  LispObject sym_ = NIL;
  LispObject a_ = key("plt-a"), b_ = key("plt-b"), c_ = key("plt-c");
};

}  // namespace

TEST_F(PlistTest, PutAddsInFrontAndReplacesInPlace) {
  EXPECT_EQ(call("get", {sym_, a_}), NIL);
  EXPECT_EQ(call("get", {sym_, a_, num(9)}), num(9));
  EXPECT_EQ(call("put", {sym_, a_, num(1)}), num(1));
  EXPECT_EQ(call("put", {sym_, b_, num(2)}), num(2));
  EXPECT_EQ(plist(), "(plt-b 2 plt-a 1)");
  EXPECT_EQ(call("get", {sym_, a_}), num(1));
  EXPECT_EQ(call("get", {sym_, b_, num(9)}), num(2));

  LispObject head = symbol_plist(sym_);
  EXPECT_EQ(call("put", {sym_, a_, num(3)}), num(3));
  EXPECT_EQ(symbol_plist(sym_), head);
  EXPECT_EQ(plist(), "(plt-b 2 plt-a 3)");
  EXPECT_EQ(call("get<-", {sym_, num(4), b_}), num(4));  // setter order: object, value, key
  EXPECT_EQ(call("get<-", {sym_, num(5), c_, num(0)}), num(5));
  EXPECT_EQ(plist(), "(plt-c 5 plt-b 4 plt-a 3)");
  EXPECT_EQ(symbol_get(sym_, c_), num(5));
}

TEST_F(PlistTest, RempropUnlinksExactlyOnePair) {
  struct Case {
    LispObject k;
    const char* value;
    const char* rest;
  } cases[] = {
      {a_, "1", "(plt-b 2 plt-c 3)"},
      {b_, "2", "(plt-a 1 plt-c 3)"},
      {c_, "3", "(plt-a 1 plt-b 2)"},
      {key("plt-absent"), "nil", "(plt-a 1 plt-b 2 plt-c 3)"},
  };
  for (const Case& c : cases) {
    set_plist({a_, num(1), b_, num(2), c_, num(3)});
    EXPECT_EQ(printed(call("remprop", {sym_, c.k})), c.value) << printed(c.k);
    EXPECT_EQ(plist(), c.rest) << printed(c.k);
  }
  // A key stored twice: the first pair goes, and its value is the answer.
  set_plist({a_, num(1), b_, num(2), a_, num(3)});
  EXPECT_EQ(call("remprop", {sym_, a_}), num(1));
  EXPECT_EQ(plist(), "(plt-b 2 plt-a 3)");
  EXPECT_EQ(call("remprop", {sym_, a_}), num(3));
  EXPECT_EQ(call("remprop", {sym_, a_}), NIL);
  EXPECT_EQ(plist(), "(plt-b 2)");
}

// A walk in pairs that stops on anything but nil names the rest.
TEST_F(PlistTest, MalformedListsSignalBadPlist) {
  LispObject odd = plist_of({a_, num(1), b_});
  GcProtect gp(odd);
  EXPECT_EQ(outcome("getf", {odd, c_}), "error: bad p-list: (plt-b)");
  EXPECT_EQ(outcome("getf", {odd, a_}), "1");
  EXPECT_EQ(outcome("getf", {odd, a_, num(9)}), "1");

  struct Case {
    std::vector<LispObject> items;
    LispObject tail;
    const char* message;
  } cases[] = {
      {{a_, num(1), b_}, NIL, "error: bad p-list: (plt-b)"},
      {{a_, num(1)}, num(5), "error: bad p-list: 5"},
      {{a_}, num(5), "error: bad p-list: (plt-a . 5)"},
  };
  for (const Case& c : cases) {
    set_plist(c.items, c.tail);
    std::string before = plist();
    EXPECT_EQ(outcome("get", {sym_, c_}), c.message) << before;
    EXPECT_EQ(outcome("put", {sym_, c_, num(1)}), c.message) << before;
    EXPECT_EQ(outcome("remprop", {sym_, c_}), c.message) << before;
    EXPECT_EQ(plist(), before);
  }
}

TEST_F(PlistTest, FreeStandingLists) {
  LispObject l = plist_of({a_, num(1), b_, num(2)});
  GcProtect gp(l);
  EXPECT_EQ(outcome("getf", {l, b_}), "2");
  EXPECT_EQ(outcome("getf", {l, c_}), "nil");
  EXPECT_EQ(outcome("getf", {l, c_, num(7)}), "7");
  EXPECT_EQ(outcome("getf", {NIL, c_, num(7)}), "7");
  EXPECT_EQ(outcome("getf", {num(1), c_}), "error: bad argument type: listp 1");
  EXPECT_EQ(outcome("getf", {l}), "error: too few arguments");
  EXPECT_EQ(outcome("getf", {l, a_, NIL, NIL}), "error: too many arguments");
}

TEST_F(PlistTest, ArgumentChecks) {
  struct Case {
    const char* fn;
    std::vector<LispObject> args;
    const char* expected;
  } cases[] = {
      {"symbol-plist", {num(5)}, "error: bad argument type: symbolp 5"},
      {"symbol-plist", {NIL}, "error: bad argument type: symbolp nil"},
      {"symbol-plist<-", {num(5), NIL}, "error: bad argument type: symbolp 5"},
      {"symbol-plist&", {num(5)}, "error: bad argument type: symbolp 5"},
      {"get", {num(5), a_}, "error: bad argument type: symbolp 5"},
      {"put", {num(5), a_, num(1)}, "error: bad argument type: symbolp 5"},
      {"get<-", {num(5), num(1), a_}, "error: bad argument type: symbolp 5"},
      {"remprop", {num(5), a_}, "error: bad argument type: symbolp 5"},
      {"symbol-plist<-", {sym_, num(5)}, "error: bad argument type: listp 5"},
      {"get", {sym_}, "error: too few arguments"},
      {"get", {sym_, a_, NIL, NIL}, "error: too many arguments"},
      {"get<-", {sym_, num(1)}, "error: too few arguments"},
      {"get<-", {sym_, num(1), a_, NIL, NIL}, "error: too many arguments"},
      {"put", {sym_, a_}, "error: too few arguments"},
      {"remprop", {sym_}, "error: too few arguments"},
  };
  for (const Case& c : cases) EXPECT_EQ(outcome(c.fn, c.args), c.expected) << c.fn;
  EXPECT_EQ(symbol_plist(sym_), NIL);
}

TEST_F(PlistTest, WholeListThroughSetterAndLocation) {
  LispObject l = plist_of({a_, num(1)});
  GcProtect gp(l);
  EXPECT_EQ(call("symbol-plist<-", {sym_, l}), l);
  EXPECT_EQ(call("symbol-plist", {sym_}), l);
  EXPECT_EQ(call("get", {sym_, a_}), num(1));

  LispObject loc = call("symbol-plist&", {sym_});
  GcProtect gl(loc);
  EXPECT_EQ(call("location-value", {loc}), l);
  LispObject other = plist_of({b_, num(2)});
  GcProtect go(other);
  call("location-value<-", {loc, other});
  EXPECT_EQ(symbol_plist(sym_), other);
  EXPECT_EQ(call("get", {sym_, a_}), NIL);
  EXPECT_EQ(call("get", {sym_, b_}), num(2));
  EXPECT_EQ(call("symbol-plist<-", {sym_, NIL}), NIL);
  EXPECT_EQ(call("location-value", {loc}), NIL);
}

// Values that nothing else holds, stored while every allocation collects.
TEST_F(PlistTest, StoredValuesSurviveCollections) {
  std::int32_t old = gc_stress_interval;
  gc_set_stress(1);
  std::vector<LispObject> keys;
  for (int i = 0; i < 30; ++i) keys.push_back(key(("plt-k" + std::to_string(i)).c_str()));
  for (int i = 0; i < 30; ++i) symbol_put(sym_, keys[i], make_string_copy(std::to_string(i).c_str()));
  gc_set_stress(old);
  collect_forced("plist test");
  for (int i = 0; i < 30; ++i) EXPECT_EQ(printed(symbol_get(sym_, keys[i])), "\"" + std::to_string(i) + "\"") << i;
  EXPECT_EQ(list_length(symbol_plist(sym_)), 60);
}
