// The script driver: a dialog's user actions read from a file, one a
// line, for every dialog the run shows (fesk --dialog-script FILE).
//
//     set KEY VALUE     the user gives tile KEY that value (the rest of the
//                       line, blanks around it dropped; "..." keeps it as
//                       written, \" and \\ inside standing for " and \)
//     drag KEY VALUE    the user drags slider KEY to VALUE (its callback's reason 3)
//     double KEY VALUE  the user double-clicks item VALUE of list box KEY (reason 4)
//     press KEY [X Y]   the user presses button KEY (at X, Y in an image button)
//     accept            Enter: the default button
//     cancel            Esc: the cancel button
//
// `#` outside quotes starts a comment; blank lines are skipped.  A line
// that is none of these, an action the dialog refuses and a dialog left
// waiting when the file has no more lines each end the dialogs, with a
// message naming the file (and line).
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/dialogs/driver.h"

namespace fesk::dialogs {

// One line of a script: nothing (blank or a comment), an action, or the
// reason it is neither.
struct ScriptLine {
  std::optional<UserAction> action;
  std::string error;
};
ScriptLine parse_script_line(std::string_view line);

class ScriptDriver : public Driver {
 public:
  // The script in text, named name in its messages.
  ScriptDriver(std::string name, std::string_view text);
  // The file's script; one without lines after saying why on the console
  // when it cannot be read.
  static std::unique_ptr<ScriptDriver> open(const std::string& path);

  void shown(const DialogView&) override {}
  UserAction next_action(const DialogView& view) override;
  void changed(const DialogView&, int) override {}
  void refused(const DialogView& view, const UserAction& action, const std::string& reason) override;
  void closed(const DialogView&, int) override {}

 private:
  std::string name_;
  std::vector<std::string> lines_;
  std::size_t next_ = 0;   // the next line to read
  std::size_t last_ = 0;   // the line of the last action (1-based)
  bool stopped_ = false;   // a refusal: the next action is Stop
};

}  // namespace fesk::dialogs
