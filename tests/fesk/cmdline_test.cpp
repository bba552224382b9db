// fesk's command line without the module: its options, and the calls of
// the library's command-line functions through the registry (a stand-in
// entry point plays the library and answers as it would, or wrongly).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "host/apps.h"
#include "host/library.h"
#include "host/options.h"
#include "host/resbuf.h"
#include "zizezo/ads.h"

namespace {

// ---- options ---------------------------------------------------------------------

struct Parsed {
  int status;
  fesk::Options options;
};

Parsed parse(std::vector<std::string> args) {
  args.insert(args.begin(), "fesk");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  Parsed p;
  testing::internal::CaptureStderr();  // a bad command line says why there
  p.status = fesk::parse_options(static_cast<int>(argv.size()), argv.data(), p.options);
  testing::internal::GetCapturedStderr();
  return p;
}

// The steps as text: one letter per kind and the argument.
std::string steps_text(const fesk::Options& o) {
  std::string out;
  for (const fesk::Step& s : o.steps) {
    if (!out.empty()) out += ' ';
    out += "lexs"[s.kind];
    out += ":" + s.text;
  }
  return out;
}

TEST(FeskOptions, StepsKeepTheOrderGiven) {
  struct {
    std::vector<std::string> args;
    std::string steps;
    bool ends;
  } cases[] = {
      {{}, "", false},
      {{"-l", "a.lsp"}, "l:a.lsp", false},
      {{"-s", "x.scr", "-e", "(f)"}, "s:x.scr e:(f)", true},
      {{"-e", "(f)", "-s", "x.scr"}, "e:(f) s:x.scr", true},
      {{"--load", "a", "-x", "(g)", "--script", "b", "--eval", "1"}, "l:a x:(g) s:b e:1", true},
      {{"-l", "a", "-l", "b"}, "l:a l:b", false},
      {{"-x", "(car nil)"}, "x:(car nil)", true},
      {{"-e", "-l"}, "e:-l", true},  // an option's argument is taken as it is
  };
  for (const auto& c : cases) {
    Parsed p = parse(c.args);
    EXPECT_EQ(p.status, -1) << c.steps;
    EXPECT_EQ(p.options.mode, fesk::Options::CommandLine) << c.steps;
    EXPECT_EQ(steps_text(p.options), c.steps);
    EXPECT_EQ(p.options.ends_after_steps(), c.ends) << c.steps;
  }
}

TEST(FeskOptions, BadCommandLinesEndWithStatusTwo) {
  for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
           {"-e"}, {"-l"}, {"-x"}, {"-s"}, {"--bogus"}, {"-o"}, {"--output"}, {"a.dxf", "b.dxf"},
           {"--compile"}, {"--compile", "a.lsp", "-o"}, {"--compile", "a.lsp", "--key"},
           {"--compile", "a.lsp", "--bogus"}, {"--png"}, {"--png-size"}, {"--png-size", "0"},
           {"--png-size", "12x"}, {"--png-size", ""}, {"--png-size", "16385"}, {"--png-size", "99999999999999999999"},
           {"--dialog-script"}, {"--dialog-png"}, {"--dialog-png", "dir", "--dialog-script"}})
    EXPECT_EQ(parse(args).status, 2) << args[0] << " ...";
}

TEST(FeskOptions, ModesAndTheirArguments) {
  Parsed compile = parse({"--compile", "a.lsp", "-o", "out.fsl", "b.lsp", "--key", "k"});
  EXPECT_EQ(compile.status, -1);
  EXPECT_EQ(compile.options.mode, fesk::Options::Compile);
  EXPECT_EQ(compile.options.sources, (std::vector<std::string>{"a.lsp", "b.lsp"}));
  EXPECT_EQ(compile.options.output, "out.fsl");
  EXPECT_EQ(compile.options.key, "k");

  Parsed cases = parse({"--cases", "a.cases", "-e", "b.cases"});
  EXPECT_EQ(cases.options.mode, fesk::Options::Cases);
  EXPECT_EQ(cases.options.case_files, (std::vector<std::string>{"a.cases", "-e", "b.cases"}));

  EXPECT_EQ(parse({"-e", "1", "--help"}).options.mode, fesk::Options::Help);
  EXPECT_EQ(parse({"-V"}).options.mode, fesk::Options::Version);
  EXPECT_EQ(parse({"drawing.dxf", "-e", "1"}).options.drawing, "drawing.dxf");
  Parsed saved = parse({"-o", "out.dxf", "in.dxf"});
  EXPECT_EQ(saved.status, -1);
  EXPECT_EQ(saved.options.drawing, "in.dxf");
  EXPECT_EQ(saved.options.save_as, "out.dxf");
  EXPECT_TRUE(saved.options.steps.empty());
  EXPECT_EQ(saved.options.png, "");
  EXPECT_EQ(saved.options.png_size, 1024);
  Parsed drawn = parse({"--png", "out.png", "in.dxf", "--png-size", "16384", "-o", "out.dxf"});
  EXPECT_EQ(drawn.status, -1);
  EXPECT_EQ(drawn.options.png, "out.png");
  EXPECT_EQ(drawn.options.png_size, 16384);
  EXPECT_EQ(drawn.options.save_as, "out.dxf");
  EXPECT_EQ(drawn.options.drawing, "in.dxf");
  // The dialog options are no steps: they hold for the whole run.
  Parsed dialogs = parse({"-l", "a.lsp", "--dialog-script", "acts", "-e", "(f)", "--dialog-png", "-e"});
  EXPECT_EQ(dialogs.status, -1);
  EXPECT_EQ(dialogs.options.dialog_script, "acts");
  EXPECT_EQ(dialogs.options.dialog_png, "-e");
  EXPECT_EQ(steps_text(dialogs.options), "l:a.lsp e:(f)");
}

// ---- the library's answers -----------------------------------------------------------

// What the stand-in library does when it is invoked.
std::function<void()> on_invoke;
std::vector<std::string> arguments_seen;

int stand_in_entry(int message, void*) {
  if (message != kInvkSubrMsg) return 0;
  arguments_seen.clear();
  for (resbuf* rb = ads_getargs(); rb; rb = rb->next)
    arguments_seen.push_back(rb->type == RT_STR ? rb->value.string : "?");
  if (on_invoke) on_invoke();
  return 0;
}

resbuf* record(short type) { return ads_newrb(type); }

resbuf* string_record(const char* text) {
  resbuf* rb = ads_newrb(RT_STR);
  rb->value.string = acad__strdup(text);
  return rb;
}

resbuf* int_record(int v) {
  resbuf* rb = ads_newrb(RT_SHORT);
  rb->value.short_int = static_cast<short>(v);
  return rb;
}

// Answers the records as a list (ads_retlist takes them after the LB).
void answer_list(std::vector<resbuf*> records) {
  records.push_back(record(RT_LE));
  for (std::size_t i = 0; i + 1 < records.size(); ++i) records[i]->next = records[i + 1];
  ads_retlist(records[0]);
  ads_relrb(records[0]);
}

class FeskLibraryCalls : public ::testing::Test {
 protected:
  std::int64_t live_ = fesk::live_resbufs();
  void SetUp() override {
    fesk::set_entry_point(stand_in_entry, nullptr);
    on_invoke = nullptr;
    ads_defun("fesk-eval", 1);
  }
  void TearDown() override {
    ads_undef("fesk-eval", 1);
    on_invoke = nullptr;
    EXPECT_EQ(fesk::live_resbufs(), live_) << "result buffers left behind";
  }
};

TEST_F(FeskLibraryCalls, ArgumentsGoAsStringsAndAnswersComeBack) {
  on_invoke = [] { answer_list({int_record(0), string_record("(1 \"a\")"), string_record("")}); };
  fesk::LibraryAnswer a = fesk::call_library("fesk-eval", {"(list 1 \"a\")", "", "second"});
  EXPECT_EQ(arguments_seen, (std::vector<std::string>{"(list 1 \"a\")", "", "second"}));
  EXPECT_EQ(a.status, fesk::LibraryAnswer::Done);
  EXPECT_EQ(a.text, "(1 \"a\")");
  EXPECT_EQ(a.errors, "");
}

TEST_F(FeskLibraryCalls, EachStatusAndTheModulesNewlines) {
  struct {
    int status;
    fesk::LibraryAnswer::Status expected;
    const char* text;
    const char* errors;
    const char* errors_shown;
  } cases[] = {
      {0, fesk::LibraryAnswer::Done, "3", "", ""},
      {1, fesk::LibraryAnswer::Incomplete, "((_> ", "malformed list on input", "malformed list on input"},
      {2, fesk::LibraryAnswer::Failed, "", "; error: one\r\n; error: two\r\n", "; error: one\n; error: two\n"},
      {3, fesk::LibraryAnswer::NoCommand, "", "", ""},
  };
  for (const auto& c : cases) {
    on_invoke = [&] { answer_list({int_record(c.status), string_record(c.text), string_record(c.errors)}); };
    fesk::LibraryAnswer a = fesk::call_library("fesk-eval", {"x"});
    EXPECT_EQ(a.status, c.expected) << c.status;
    EXPECT_EQ(a.text, c.text) << c.status;
    EXPECT_EQ(a.errors, c.errors_shown) << c.status;
  }
}

// Anything but the list the command line reads is a failure that says so,
// and leaks nothing.
TEST_F(FeskLibraryCalls, AnswersOfAnotherFormAreFailures) {
  std::vector<std::function<void()>> wrong = {
      [] { ads_retint(0); },
      [] { ads_retstr("3"); },
      [] { answer_list({int_record(0), string_record("3")}); },
      [] { answer_list({int_record(7), string_record(""), string_record("")}); },
      [] { answer_list({int_record(-1), string_record(""), string_record("")}); },
      [] { answer_list({string_record("0"), string_record(""), string_record("")}); },
      [] { answer_list({int_record(0), int_record(3), string_record("")}); },
      [] { ads_retvoid(); },
  };
  for (std::size_t i = 0; i < wrong.size(); ++i) {
    on_invoke = wrong[i];
    fesk::LibraryAnswer a = fesk::call_library("fesk-eval", {"x"});
    EXPECT_EQ(a.status, fesk::LibraryAnswer::Failed) << i;
    EXPECT_NE(a.errors.find("answered what the command line cannot read"), std::string::npos) << i << a.errors;
  }
}

TEST_F(FeskLibraryCalls, NoAnswerAndNoFunction) {
  on_invoke = [] {};  // an error ended the invocation: the error system said why
  fesk::LibraryAnswer quiet = fesk::call_library("fesk-eval", {"x"});
  EXPECT_EQ(quiet.status, fesk::LibraryAnswer::Failed);
  EXPECT_EQ(quiet.errors, "");

  fesk::LibraryAnswer missing = fesk::call_library("fesk-no-such-function", {});
  EXPECT_EQ(missing.status, fesk::LibraryAnswer::Failed);
  EXPECT_EQ(missing.errors, "fesk: the run-time library has no function fesk-no-such-function\n");
}

}  // namespace
