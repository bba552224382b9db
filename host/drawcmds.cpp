// fesk's built-in drawing commands.  A file name they ask for is read from
// the current input, as the answers of the GET functions are.
#include "host/drawcmds.h"

#include <strings.h>

#include "host/apps.h"
#include "host/console.h"
#include "host/document.h"
#include "host/input.h"
#include "host/picture/picture.h"
#include "zizezo/ads.h"

namespace fesk {
namespace {

// The file name answered at the prompt, blanks around it dropped; "" when
// the input ended or was cancelled; `current` for an empty answer.
std::string ask_file_name(const std::string& prompt, const std::string& current) {
  std::string line;
  if (current_input().read_line(prompt, line) != LineRead::Line) return "";
  std::size_t b = line.find_first_not_of(" \t"), e = line.find_last_not_of(" \t");
  if (b == std::string::npos) return current;
  return line.substr(b, e - b + 1);
}

std::string ask_file_name(const std::string& current) {
  return ask_file_name(current.empty() ? "Save drawing as: " : "Save drawing as <" + current + ">: ", current);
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

void png_out() {
  std::string path = ask_file_name("PNG file: ", "");
  if (path.empty()) {
    console_write("*Cancel*\n");
    return;
  }
  std::string problem;
  if (!write_picture(path, picture::DEFAULT_SIZE, problem)) console_error("Cannot draw the picture: " + problem + "\n");
}

}  // namespace

bool run_builtin_command(const std::string& name) {
  if (strcasecmp(name.c_str(), "SAVE") == 0) save();
  else if (strcasecmp(name.c_str(), "SAVEAS") == 0) save_as();
  else if (strcasecmp(name.c_str(), "PNGOUT") == 0) png_out();
  else return false;
  return true;
}

bool write_picture(const std::string& path, int size, std::string& problem) {
  try {
    picture::Picture::of(drawing(), size).write_png(path);
    return true;
  } catch (const std::exception& e) {
    problem = e.what();
    return false;
  }
}

}  // namespace fesk
