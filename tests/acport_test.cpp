// The command-line stream: *ACAD-output* over an acport, which is
// *terminal-io* from start-up on, and the port's write, which hands the
// host the text in pieces once the link is up.
#include "kern/io/stream.h"
#include "tests/host_call_fixture.h"

namespace {

class AcportTest : public HostCallTest {
 protected:
  static LispObject acad_output() { return symbol_value(intern("*ACAD-output*")); }
  static LispObject port() { return stream_node(acad_output())->out_port; }
  // The port's own write of text[offset .. offset+count-1].
  static std::int32_t port_write(const std::string& text, std::int32_t count, std::int32_t offset) {
    LispObject s = make_string_copy(text.c_str());
    return port_ops_by_handle(stream_node(acad_output())->out_ops)->write(port(), s, count, offset);
  }
};

TEST_F(AcportTest, TheTerminalIsTheCommandLineStream) {
  LispObject out = acad_output();
  ASSERT_TRUE(output_streamp(out));
  EXPECT_EQ(symbol_value(sym_terminal_io), out);
  EXPECT_TRUE(symbol_protected(intern("*ACAD-output*")));
  EXPECT_EQ(printed(call("type-of", {port()})), "acport");
  // A stream's newline reaches the host as a Linux line end.
  eval_text("(progn (write-line \"one\" *ACAD-output*) (princ \"two\" *ACAD-output*) (force-output *ACAD-output*))");
  EXPECT_EQ(testhost::printf_calls(), (Calls{"one\n", "two"}));
  EXPECT_EQ(testhost::prompt_output(), "one\ntwo");
}

TEST_F(AcportTest, TextGoesOutInPiecesOf132) {
  std::string text;
  for (int i = 0; i < 300; ++i) text += static_cast<char>('a' + i % 26);
  EXPECT_EQ(port_write(text, 300, 0), RTNORM);
  EXPECT_EQ(testhost::printf_calls(), (Calls{text.substr(0, 132), text.substr(132, 132), text.substr(264)}));
  testhost::clear();
  EXPECT_EQ(port_write(text, 1000, 290), RTNORM);  // the count is cut at the string's end
  EXPECT_EQ(port_write(text, 264, 0), RTNORM);     // whole pieces only
  EXPECT_EQ(testhost::printf_calls(), (Calls{text.substr(290), text.substr(0, 132), text.substr(132, 132)}));
  // A refused piece ends the write, with the host's answer.
  testhost::clear();
  testhost::answer("ads_printf", {RTERROR});
  EXPECT_EQ(port_write(text, 300, 0), RTERROR);
  EXPECT_EQ(testhost::printf_calls().size(), 1u);
  testhost::answer("ads_printf", {RTNORM, RTNORM, RTREJ});
  EXPECT_EQ(port_write(text, 300, 0), RTREJ);
}

// Before the host's first message there is no command line: the text is
// dropped, without an error.
TEST_F(AcportTest, BeforeTheLinkTextIsDropped) {
  ads_link_state = 0;
  EXPECT_EQ(port_write("lost", 4, 0), 0);
  EXPECT_EQ(value_of("(progn (princ \"lost\" *ACAD-output*) (force-output *ACAD-output*) 1)"), "1");
  EXPECT_EQ(testhost::printf_calls(), Calls{});
}

}  // namespace
