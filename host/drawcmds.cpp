// fesk's built-in drawing commands.  A file name they ask for is read from
// the current input, as the answers of the GET functions are.
#include "host/drawcmds.h"

#include <strings.h>

#include "host/apps.h"
#include "host/console.h"
#include "host/document.h"
#include "host/input.h"
#include "zizezo/ads.h"

namespace fesk {
namespace {

// The file name answered at the prompt, blanks around it dropped; "" when
// the input ended, was cancelled or the answer was empty.
std::string ask_file_name(const std::string& current) {
  std::string prompt = current.empty() ? "Save drawing as: " : "Save drawing as <" + current + ">: ";
  std::string line;
  if (current_input().read_line(prompt, line) != LineRead::Line) return "";
  std::size_t b = line.find_first_not_of(" \t"), e = line.find_last_not_of(" \t");
  if (b == std::string::npos) return current;
  return line.substr(b, e - b + 1);
}

// The application hears of the save first (the save message), so that
// what it does then is in the file.
void save_to(const std::string& path) {
  if (path.empty()) {
    console_write("*Cancel*\n");
    return;
  }
  deliver_message(kSaveMsg);
  std::string problem;
  if (!save_drawing(path, problem)) console_error("Cannot save the drawing: " + problem + "\n");
}

void save() {
  save_to(drawing_path().empty() ? ask_file_name("") : drawing_path());
}

void save_as() { save_to(ask_file_name(drawing_path())); }

}  // namespace

bool run_builtin_command(const std::string& name) {
  if (strcasecmp(name.c_str(), "SAVE") == 0) save();
  else if (strcasecmp(name.c_str(), "SAVEAS") == 0) save_as();
  else return false;
  return true;
}

}  // namespace fesk
