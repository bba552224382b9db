// The fixture of the tests of the bridge's host primitives that have the
// test host answer: a host that answers RTNORM and has seen nothing, the
// link up, no cancel hook; the link state and the hook are put back, and no
// result buffer may be left behind once the test's objects are collected.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host/resbuf.h"
#include "kern/dm/gc.h"
#include "kern/src/symbol.h"
#include "tests/kernel_test.h"
#include "tests/testhost.h"
#include "zizezo/ads.h"
#include "zizezo/oxa/adsstatus.h"

class HostCallTest : public ::testing::Test {
 protected:
  using Calls = std::vector<std::string>;

  VarScope hook_{sym_rtcan_hook, NIL};
  VarScope log_{intern("host-call-log")};
  int link_state_ = ads_link_state;
  std::int64_t live_ = 0;

  void SetUp() override {
    collect_forced("test");
    live_ = fesk::live_resbufs();
    testhost::clear();
    ads_link_state = 1;
    symbol_value(intern("host-call-log")) = NIL;
  }
  void TearDown() override {
    symbol_value(intern("host-call-log")) = NIL;
    collect_forced("test");
    ads_link_state = link_state_;
    testhost::clear();
    EXPECT_EQ(fesk::live_resbufs(), live_) << "result buffers left behind";
  }

  static LispObject eval_text(const std::string& text) { return eval_form_text(text.c_str()); }
  static std::string value_of(const std::string& text) { return printed(eval_text(text)); }
  static std::string error_in(const std::string& text) {
    return error_of([&] { eval_text(text); });
  }
  // A cancel hook that logs its run in host-call-log and returns.
  static void install_returning_hook() {
    symbol_value(sym_rtcan_hook) =
        read_form_text("(lambda () (setq host-call-log (cons (quote hook) host-call-log)))");
  }
  static std::string log() { return value_of("host-call-log"); }
};
