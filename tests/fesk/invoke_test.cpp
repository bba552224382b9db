// fesk's calls between applications and its table of AutoLISP symbols,
// without the module: a stand-in entry point plays the application whose
// external functions are invoked.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "host/apps.h"
#include "host/resbuf.h"
#include "zizezo/ads.h"

namespace {

std::function<void(int code)> on_call;

int stand_in(int message, void*) {
  if (message == kInvkSubrMsg && on_call) on_call(ads_getfuncode());
  return 0;
}

resbuf* text_record(const char* s) {
  resbuf* r = ads_newrb(RT_STR);
  r->value.string = acad__strdup(s);
  return r;
}
resbuf* short_record(short v) {
  resbuf* r = ads_newrb(RT_SHORT);
  r->value.short_int = v;
  return r;
}

// Types and short values of a chain, blank-separated.
std::string chain_text(const resbuf* rb) {
  std::string out;
  for (; rb; rb = rb->next) {
    if (!out.empty()) out += ' ';
    out += std::to_string(rb->type);
    if (rb->type == RT_SHORT) out += ":" + std::to_string(rb->value.short_int);
    if (rb->type == RT_LONG) out += ":" + std::to_string(rb->value.long_int);
    if (rb->type == RT_STR) out += std::string(":") + rb->value.string;
  }
  return out;
}

class FeskInvoke : public ::testing::Test {
 protected:
  std::int64_t live_ = fesk::live_resbufs();
  void SetUp() override {
    fesk::set_entry_point(stand_in, nullptr);
    on_call = nullptr;
  }
  void TearDown() override {
    for (const char* name : {"sum", "silent", "failing"}) {
      int code = fesk::external_code(name);
      if (code >= 0) ads_undef(name, code);
    }
    for (const char* name : {"x", "y"}) ads_putsym(name, nullptr);
    fesk::set_entry_point(nullptr, nullptr);
    EXPECT_EQ(fesk::live_resbufs(), live_) << "result buffers left behind";
  }
};

// The function gets the records after the name as its arguments, a copy
// of its own, and its answer comes back as the caller's chain.
TEST_F(FeskInvoke, CallsTheDeclaredFunctionWithTheArguments) {
  ads_defun("sum", 4);
  std::string seen;
  on_call = [&](int code) {
    seen = std::to_string(code) + " " + chain_text(ads_getargs());
    int total = 0;
    for (const resbuf* r = ads_getargs(); r; r = r->next) total += r->value.short_int;
    ads_retint(total);
  };
  resbuf* call = text_record("SUM");
  call->next = short_record(2);
  call->next->next = short_record(5);
  resbuf* result = nullptr;
  EXPECT_EQ(ads_invoke(call, &result), RTNORM);
  EXPECT_EQ(seen, "4 5003:2 5003:5");
  EXPECT_EQ(chain_text(result), "5010:7");
  EXPECT_EQ(chain_text(call), "5005:SUM 5003:2 5003:5");  // the caller's chain is untouched
  ads_relrb(result);
  ads_relrb(call);
}

TEST_F(FeskInvoke, CallsThatGiveNoValue) {
  ads_defun("silent", 1);
  ads_defun("failing", 2);
  on_call = [](int code) {
    if (code == 2) {
      ads_fail("went wrong");
      ads_retnil();
    }
  };
  struct Case {
    const char* name;
    int code;
  } cases[] = {{"nobody", RTERROR}, {"silent", RTERROR}, {"failing", RTERROR}};
  for (const Case& c : cases) {
    resbuf* call = text_record(c.name);
    resbuf* result = short_record(1);  // overwritten, not released: the caller still holds it
    resbuf* held = result;
    EXPECT_EQ(ads_invoke(call, &result), c.code) << c.name;
    EXPECT_EQ(result, nullptr) << c.name;
    ads_relrb(held);
    ads_relrb(call);
  }
  resbuf* result = nullptr;
  EXPECT_EQ(ads_invoke(nullptr, &result), RTERROR);
  resbuf* number = short_record(1);
  EXPECT_EQ(ads_invoke(number, &result), RTERROR);  // no name
  ads_relrb(number);
}

// What is put can be got back, as a copy each time; names in any case.
TEST_F(FeskInvoke, SymbolsKeepCopiesOfTheirValues) {
  resbuf* value = nullptr;
  EXPECT_EQ(ads_getsym("x", &value), RTERROR);
  EXPECT_EQ(value, nullptr);
  resbuf* put = short_record(3);
  put->next = text_record("three");
  EXPECT_EQ(ads_putsym("x", put), RTNORM);
  put->value.short_int = 4;  // the table holds its own copy
  ads_relrb(put);
  for (const char* name : {"x", "X"}) {
    EXPECT_EQ(ads_getsym(name, &value), RTNORM);
    EXPECT_EQ(chain_text(value), "5003:3 5005:three");
    ads_relrb(value);
  }
  resbuf* other = short_record(9);
  EXPECT_EQ(ads_putsym("X", other), RTNORM);  // replaces the old value
  ads_relrb(other);
  EXPECT_EQ(ads_getsym("x", &value), RTNORM);
  EXPECT_EQ(chain_text(value), "5003:9");
  ads_relrb(value);
  EXPECT_EQ(ads_putsym("x", nullptr), RTNORM);  // no value any more
  EXPECT_EQ(ads_getsym("x", &value), RTERROR);
  EXPECT_EQ(ads_putsym(nullptr, nullptr), RTERROR);
  EXPECT_EQ(ads_putsym("", nullptr), RTERROR);
}

}  // namespace
