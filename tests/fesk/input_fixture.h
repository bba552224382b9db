// Scripted answers for the tests of user input: the lines a user would
// type, read through the current input, with what was shown around them.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host/input.h"
#include "host/sysvars.h"
#include "host/userinput.h"

namespace fesk_test {

// Lines given in advance; the prompts they were read at are kept.
class LinesInput : public fesk::InputSource {
 public:
  explicit LinesInput(std::vector<std::string> lines) : lines_(std::move(lines)) {}
  fesk::LineRead read_line(const std::string& prompt, std::string& line) override {
    prompts.push_back(prompt);
    if (next_ >= lines_.size()) return fesk::LineRead::End;
    line = lines_[next_++];
    return fesk::LineRead::Line;
  }
  std::size_t unread() const { return lines_.size() - next_; }
  std::vector<std::string> prompts;

 private:
  std::vector<std::string> lines_;
  std::size_t next_ = 0;
};

// While it lives the lines are the current input, and what fesk writes on
// standard output and standard error is captured; nothing typed ahead
// or set by INITGET is left behind, and the session's variables (the last
// point) are set back.
class Scripted {
 public:
  explicit Scripted(std::vector<std::string> lines) : source(std::move(lines)), scope_(source) {
    fesk::take_type_ahead();
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
  }
  ~Scripted() {
    if (capturing_) finish();
    fesk::take_type_ahead();
    ads_initget(0, nullptr);
    fesk::reset_session_sysvars();
  }
  // Ends the capture: what was written to standard output, and to error.
  void finish() {
    out = testing::internal::GetCapturedStdout();
    err = testing::internal::GetCapturedStderr();
    capturing_ = false;
    // A failure reported while capturing went into the capture.
    if (testing::Test::HasFailure()) std::fputs(out.c_str(), stdout);
  }
  LinesInput source;
  std::string out, err;

 private:
  fesk::InputScope scope_;
  bool capturing_ = true;
};

}  // namespace fesk_test
