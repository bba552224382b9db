// The session's commands: UNDO and U, SAVE and SAVEAS (fesk's own, given
// the file name answered here), QUIT, and ZOOM, REGEN and REDRAW, which
// have nothing to show and take their options only.
#include "host/commands/asks.h"
#include "host/commands/catalog.h"
#include "host/commands/context.h"
#include "host/commands/journal.h"
#include "host/document.h"
#include "host/drawcmds.h"
#include "host/input.h"
#include "zizezo/ads.h"

namespace fesk::cmd {
namespace {

// One line of input, the answer a command already has, for the built-in
// commands that read their file name from the current input.
class OneLine : public InputSource {
 public:
  explicit OneLine(std::string line) : line_(std::move(line)) {}
  LineRead read_line(const std::string&, std::string& line) override {
    if (used_) return LineRead::End;
    used_ = true;
    line = line_;
    return LineRead::Line;
  }

 private:
  std::string line_;
  bool used_ = false;
};

void run_builtin_with(const char* name, const std::string& answer) {
  OneLine input(answer);
  InputScope scope(input);
  run_builtin_command(name);
}

std::string save_as_question(const std::string& current) {
  return current.empty() ? "Save drawing as: " : "Save drawing as <" + current + ">: ";
}

void undo_steps(int n) {
  int done = 0;
  std::string names;
  while (done < n && journal::undo_group(&names)) {
    note(names);
    ++done;
  }
  if (done < n) note("Everything has been undone");
}

}  // namespace

Task undo_command() {
  Answer a = co_await ask(number_request(Request::Integer,
                                         "Enter the number of operations to undo or [Auto/Control/BEgin/End/Mark/Back] <1>: ",
                                         {}, "Auto Control BEgin End Mark Back", true));
  if (a.kind == Answer::None) {
    undo_steps(1);
  } else if (a.kind == Answer::Integer) {
    if (a.integer <= 0) throw CommandFailed{"Requires a positive integer."};
    undo_steps(static_cast<int>(a.integer));
  } else if (a.is("Mark")) {
    journal::mark();
  } else if (a.is("Back")) {
    if (!journal::back_to_mark()) note("Everything has been undone");
  } else if (a.is("BEgin")) {
    journal::begin_user_group();
  } else if (a.is("End")) {
    journal::end_user_group();
  } else if (a.is("Auto")) {
    co_await ask(word_request("Enter UNDO Auto mode [ON/OFF] <On>: ", "ON OFF", true));
  } else if (a.is("Control")) {
    co_await ask(word_request("Enter an UNDO control option [All/None/One/Combine/Layer] <All>: ",
                              "All None One Combine Layer", true));
  }
}

Task u_command() {
  undo_steps(1);
  co_return;
}

Task save_command() {
  if (!drawing_path().empty()) {
    run_builtin_command("SAVE");
    co_return;
  }
  Answer a = co_await ask(text_request("Save drawing as: "));
  run_builtin_with("SAVE", a.text);
}

Task saveas_command() {
  std::string current = drawing_path();
  Answer a = co_await ask(text_request(save_as_question(current)));
  run_builtin_with("SAVEAS", a.text);
}

Task quit_command() {
  ads_exit(0);
  co_return;
}

Task zoom_command() {
  Answer a = co_await ask(word_request(
      "Specify corner of window, enter a scale factor (nX or nXP), or [All/Center/Extents/Previous/Scale/Window/Object] "
      "<real time>: ",
      "All Center Extents Previous Scale Window Object", true, true));
  if (a.kind == Answer::Point || a.is("Window")) {
    if (a.is("Window")) co_await ask(point_request("Specify first corner: "));
    co_await ask(point_request("Specify opposite corner: "));
  } else if (a.is("Center")) {
    co_await ask(point_request("Specify center point: "));
    co_await ask(word_request("Enter magnification or height: ", {}, true, true));
  } else if (a.is("Scale")) {
    co_await ask(word_request("Enter a scale factor (nX or nXP): ", {}, false, true));
  } else if (a.is("Object")) {
    co_await ask(objects_request());
  }
}

Task nothing_command() { co_return; }

}  // namespace fesk::cmd
