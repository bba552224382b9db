// The native side of the loader: load_stream as the container's loading
// from memory uses it (closing, the on-failure value, the stream being
// loaded) and where the empty-stream warning goes while the kernel starts.
#include "kern/load/loader.h"

#include "kern/fns/lcons.h"
#include "kern/src/inisym.h"
#include "kern/src/valuescope.h"
#include "kernel_test.h"
#include "testhost.h"

namespace {

LispObject text_stream(const char* text) {
  LispObject s = make_string_copy(text);
  GcProtect gp(s);
  return make_string_input_stream(s, 0, string_length(s));
}

// A Lisp function of the test's own, answering the stream being loaded.

class CurrentStreamFunction {
 public:
  CurrentStreamFunction() : def_("loader-test-current", static_cast<Nsubr0Fn>([] { return loading_stream(); })) {
    SubrDef* subrs = nullptr;
    def_.move_to(subrs);
    link_pass(nullptr, subrs);
    sym = find_symbol("loader-test-current");
  }
  ~CurrentStreamFunction() {
    symbol_flags(sym) &= static_cast<std::uint16_t>(~SYM_PROTECTED);
    symbol_value(sym) = NIL;
  }
  LispObject sym = NIL;

 private:
  SubrDef def_;
};

// Each way a load can end, with the close flag on and off: the stream is
// closed exactly when asked, and the answer is the last value, the
// on-failure value, or what the throw carried to its catcher.
TEST(LoadStream, ClosesWhenAskedHoweverTheLoadEnds) {
  struct Case {
    const char* text;
    const char* answer;
  } cases[] = {
      {"1 (+ 1 2)", "3"},
      {"1 (car 1) 2", "failed"},
      {"(1", "failed"},
      {"1 (throw (quote loader-test-tag) (quote thrown)) 2", "thrown"},
  };
  LispObject tag = intern("loader-test-tag");
  LispObject failed = intern("failed");
  GcProtect gp(tag, failed);
  for (const Case& c : cases) {
    for (bool close_after : {false, true}) {
      SCOPED_TRACE(std::string(c.text) + (close_after ? " closing" : " open"));
      LispObject in = text_stream(c.text);
      GcProtect gi(in);
      LispObject answer = run_in_catch_context([&] { return load_stream(in, failed, close_after); }, tag);
      EXPECT_EQ(printed(answer), c.answer);
      EXPECT_EQ(stream_open_p(in), !close_after);
      EXPECT_EQ(loading_stream(), NIL);
    }
  }
}

// The stream being loaded is the innermost load's, and the outer one's
// again once the inner load ends.
TEST(LoadStream, RecordsTheStreamBeingLoaded) {
  CurrentStreamFunction current;
  LispObject inner = text_stream("(loader-test-current)");
  GcProtect gi(inner);
  VarScope inner_var(intern("loader-test-inner"), inner);
  LispObject outer = text_stream("(list (loader-test-current) (load loader-test-inner) (loader-test-current))");
  GcProtect go(outer);
  LispObject seen = load_stream(outer, NIL, true);
  GcProtect gs(seen);
  ASSERT_TRUE(consp(seen));
  EXPECT_EQ(car_ref(seen), outer);
  EXPECT_EQ(car_ref(cdr_ref(seen)), inner);
  EXPECT_EQ(car_ref(cdr_ref(cdr_ref(seen))), outer);
  EXPECT_EQ(loading_stream(), NIL);
}

// While the kernel starts up, and whenever *error-output* holds no open
// stream, the warning goes to the host's command line.
TEST(LoadStream, EmptyStreamWarningReachesTheHostWithoutAnErrorStream) {
  const std::string warning = "; *** WARNING: empty stream was loaded\n";
  {
    ValueScope<bool> starting(kernel_init_in_progress, true);
    testhost::clear();
    EXPECT_EQ(load_stream(text_stream(""), NIL, true), NIL);
    EXPECT_NE(testhost::prompt_output().find(warning), std::string::npos);
  }
  {
    VarScope no_stream(sym_error_output, NIL);
    testhost::clear();
    EXPECT_EQ(load_stream(text_stream("  "), NIL, true), NIL);
    EXPECT_NE(testhost::prompt_output().find(warning), std::string::npos);
  }
  testhost::clear();
  LispObject one = text_stream("1");
  GcProtect go(one);
  VarScope no_stream(sym_error_output, NIL);
  EXPECT_EQ(load_stream(one, NIL, true), make_fixnum(1));
  EXPECT_EQ(testhost::prompt_output().find(warning), std::string::npos);
}

}  // namespace
