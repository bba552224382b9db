// fesk's command line: entries read from an input source, and the
// expressions of -e and -x.
//
// An entry is a line: one starting with "(" is an AutoLISP expression
// (with as many lines after it as it needs to be complete), evaluated and
// its value shown; "!NAME" shows the value of NAME (any expression may
// follow the "!"); any other word is a command, run by name.
#pragma once
#include <string>

#include "host/input.h"

namespace fesk {

class CommandLine {
 public:
  // Runs the entries of source until it ends (or the application ends).
  // With stop_on_interrupt, a Ctrl-C while an entry runs ends it all, as
  // it ends a script.
  void run(InputSource& source, bool stop_on_interrupt = false);
  // An AutoLISP expression (kernel false) or one of the system's own
  // dialect, its value shown on a line of its own.
  void evaluate(const std::string& text, bool kernel);
  // Loads an AutoLISP source or compiled file.
  void load(const std::string& file);
  // Runs a script: its lines are the entries, and the input while it runs.
  void run_script(const std::string& path);

  // 1 once an error has reached the command line, else 0.
  int status() const { return status_; }
  // Whether the application has ended itself: nothing more is run.
  bool ended() const;

 private:
  void run_entry(const std::string& line, InputSource& source);
  // One entry of a line; answers the text left after it.
  std::string one_entry(const std::string& line, InputSource& source);
  std::string finish_command(const struct LibraryAnswer& answer, InputSource& source);
  // An AutoLISP expression that starts with text; its further lines come
  // from source (nullptr: there are none).
  void expression(std::string text, InputSource* source);
  void command(const std::string& name, InputSource& source);
  // Shows what a library function answered.
  void show(const struct LibraryAnswer& answer, bool value_line);

  int status_ = 0;
};

}  // namespace fesk
