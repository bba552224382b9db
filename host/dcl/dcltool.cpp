// dcltool: dialog files from the command line, for tests and for writers
// of dialogs.
//
//   dcltool check FILE...           load each file; print its warnings
//   dcltool dialogs FILE            the names of its dialogs, one a line
//   dcltool show FILE [DIALOG...]   each dialog's tiles (all by default):
//                                   kind, key, box (x y width height in
//                                   character cells), label part, value
//
// -I DIR before the command adds a folder to the include search path
// (repeatable).  Exit status 1 with the loader's message "FILE:LINE:
// message" for a file that does not load, 2 for a bad command line.
// Warnings go to standard error and do not change the status.
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "host/dcl/dialog.h"
#include "host/dcl/library.h"

namespace {

using namespace dcl;

int usage() {
  std::cerr << "usage: dcltool [-I DIR]... check FILE... | dialogs FILE | show FILE [DIALOG...]\n";
  return 2;
}

// A number as short as it reads back: 0, 1.5, 0.25.
std::string cells(double v) {
  std::ostringstream out;
  out << v;
  return out.str();
}

std::string quoted(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    out += c;
  }
  return out + "\"";
}

void show(const Dialog& d, std::size_t i, int depth) {
  const DialogTile& t = d.tile(i);
  std::cout << std::string(static_cast<std::size_t>(depth) * 2, ' ') << t.kind;
  if (t.prototype != t.kind) std::cout << " (" << t.prototype << ")";
  if (!t.key.empty()) std::cout << " key=" << quoted(t.key);
  std::cout << " box=" << cells(t.box.x) << "," << cells(t.box.y) << "," << cells(t.box.width) << ","
            << cells(t.box.height);
  if (t.label_width > 0) std::cout << " label_width=" << cells(t.label_width);
  if (!t.label.empty()) std::cout << " label=" << quoted(t.label);
  if (!t.value.empty()) std::cout << " value=" << quoted(t.value);
  std::cout << "\n";
  for (int c : t.children) show(d, static_cast<std::size_t>(c), depth + 1);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  ReadOptions options;
  std::size_t a = 0;
  while (a + 1 < args.size() && args[a] == "-I") {
    options.search_path.push_back(args[a + 1]);
    a += 2;
  }
  if (a >= args.size()) return usage();
  std::string command = args[a++];
  std::vector<std::string> rest(args.begin() + static_cast<std::ptrdiff_t>(a), args.end());
  if (rest.empty() || (command != "check" && command != "dialogs" && command != "show")) return usage();
  if (command == "dialogs" && rest.size() != 1) return usage();
  int status = 0;
  for (std::size_t f = 0; f < (command == "check" ? rest.size() : 1); ++f) {
    try {
      Library lib = Library::load(rest[f], options);
      for (const std::string& w : lib.warnings()) std::cerr << w << "\n";
      if (command == "dialogs")
        for (const std::string& name : lib.dialog_names()) std::cout << name << "\n";
      if (command == "show") {
        std::vector<std::string> names(rest.begin() + 1, rest.end());
        if (names.empty()) names = lib.dialog_names();
        for (const std::string& name : names) {
          if (lib.kind_of(name) != "dialog") {
            std::cerr << "dcltool: " << rest[f] << ": no dialog is called '" << name << "'\n";
            status = 1;
            continue;
          }
          Dialog d(lib, name);
          std::cout << name << ":\n";
          show(d, 0, 1);
        }
      }
    } catch (const LoadError& e) {
      std::cerr << "dcltool: " << e.what() << "\n";
      status = 1;
    }
  }
  return status;
}
