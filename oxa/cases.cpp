// The Lisp case runner.
#include "oxa/cases.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "kern/src/err.h"
#include "kern/src/hash.h"
#include "kern/src/inisym.h"
#include "kern/src/symbol.h"
#include "oxa/session.h"

namespace oxa {
namespace {

struct Case {
  int line;
  std::string form;
  bool expects_error;
  std::string expected;
};

std::string trim(const std::string& s) {
  std::size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return "";
  std::size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

// Finds the marker "=>" or "!!" that follows a complete form in text,
// skipping strings, escapes and comments.  Answers npos when the form is
// not complete yet.
std::size_t find_marker(const std::string& text) {
  int depth = 0;
  bool in_string = false, started = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (in_string) {
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
      continue;
    }
    if (c == ';') {
      while (i < text.size() && text[i] != '\n') ++i;
      continue;
    }
    if (c == '"') {
      in_string = started = true;
    } else if (c == '(') {
      ++depth;
      started = true;
    } else if (c == ')') {
      --depth;
    } else if (depth == 0 && started && i + 1 < text.size() &&
               ((c == '=' && text[i + 1] == '>') || (c == '!' && text[i + 1] == '!')) &&
               (i == 0 || text[i - 1] == ' ' || text[i - 1] == '\t' || text[i - 1] == '\n')) {
      return i;
    } else if (c != ' ' && c != '\t' && c != '\n' && c != '\r') {
      started = true;
    }
  }
  return std::string::npos;
}

// Why a case file cannot be read, or 0 when it can: a directory opens as a
// stream that reads as empty, so it is refused by its kind.
int unreadable(const char* path, const std::ifstream& in) {
  if (!in) return errno != 0 ? errno : EIO;
  struct stat st;
  if (::stat(path, &st) == 0 && S_ISDIR(st.st_mode)) return EISDIR;
  return 0;
}

bool parse_file(const char* path, std::vector<Case>& cases, std::string& problem) {
  errno = 0;
  std::ifstream in(path);
  if (int err = unreadable(path, in); err != 0) {
    problem = std::string("cannot open case file: ") + path + ": " + std::strerror(err);
    return false;
  }
  std::string line, pending;
  int number = 0, start = 0;
  while (std::getline(in, line)) {
    ++number;
    if (pending.empty()) {
      std::string t = trim(line);
      if (t.empty() || t[0] == ';') continue;
      start = number;
    }
    pending += line;
    pending += '\n';
    std::size_t m = find_marker(pending);
    if (m == std::string::npos) continue;
    std::string rest = pending.substr(m + 2);
    // The expected text ends at the end of its line.
    std::size_t nl = rest.find('\n');
    cases.push_back({start, trim(pending.substr(0, m)), pending[m] == '!', trim(rest.substr(0, nl))});
    pending.clear();
  }
  if (in.bad()) {
    problem = std::string("cannot read case file: ") + path;
    return false;
  }
  if (!trim(pending).empty()) {
    problem = std::string(path) + ":" + std::to_string(start) + ": form without \"=>\" or \"!!\"";
    return false;
  }
  return true;
}

// Errors are expected here: the dispatcher's report would only be noise.
LispObject quiet_error_hook(int, LispObject*) { return NIL; }

}  // namespace

LISP_SUBR("_oxa-quiet-error-hook", quiet_error_hook);

int run_case_files(int count, char** paths) {
  LispObject hook_sym = find_symbol("_%sys-error-hook%");
  symbol_value(hook_sym) = symbol_value(find_symbol("_oxa-quiet-error-hook"));
  int passed = 0, failed = 0;
  for (int f = 0; f < count; ++f) {
    std::vector<Case> cases;
    std::string problem;
    if (!parse_file(paths[f], cases, problem)) {
      // The cases read before the fault still run.
      std::printf("%s\n", problem.c_str());
      ++failed;
    }
    for (const Case& c : cases) {
      Outcome o = eval_one(c.form);
      bool good = o.ok != c.expects_error && o.printed == c.expected;
      if (good) {
        ++passed;
        continue;
      }
      ++failed;
      std::printf("%s:%d: FAILED %s\n  expected %s %s\n  actual   %s %s\n", paths[f], c.line, c.form.c_str(),
                  c.expects_error ? "error" : "value", c.expected.c_str(), o.ok ? "value" : "error",
                  o.printed.c_str());
    }
  }
  std::printf("%d passed, %d failed\n", passed, failed);
  return failed == 0 ? 0 : 1;
}

}  // namespace oxa
