// Operating-system services: directories, the environment, subprocesses,
// the run-time clock, local time, the user-break query and the console
// interrupt.
#include <dirent.h>
#include <fnmatch.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "../dm/dms.h"
#include "../src/gcprotect.h"
#include "../fns/lcons.h"
#include "../fns/lvector.h"
#include "../src/err.h"
#include "../src/inisym.h"
#include "../src/symbol.h"
#include "file.h"

extern char** environ;

namespace {

LispObject string_arg(LispObject o) {
  if (!stringp(o)) bad_type("stringp", o);
  return o;
}

// An optional argument: absent or nil.
bool absent(int argc, LispObject* argv, int i) { return argc <= i || argv[i] == NIL; }

// ---- directories -------------------------------------------------------------------

LispObject lisp_mkdir(LispObject name) {
  std::string host;
  return lisp_bool(host_file_name(string_arg(name), host) && ::mkdir(host.c_str(), 0777) == 0);
}

LispObject lisp_rmdir(LispObject name) {
  std::string host;
  return lisp_bool(host_file_name(string_arg(name), host) && ::rmdir(host.c_str()) == 0);
}

LispObject current_directory() {
  std::vector<char> buf(256);
  while (::getcwd(buf.data(), buf.size()) == nullptr) {
    if (errno != ERANGE) lisp_error("can't define current directory");
    buf.resize(buf.size() * 2);
  }
  return make_string_copy(buf.data());
}

// Changes to the directory when a non-empty name is given, then answers the
// current directory.
LispObject lisp_chdir(int argc, LispObject* argv) {
  check_argc(argc, 0, 1);
  if (!absent(argc, argv, 0) && string_length(string_arg(argv[0])) > 0) {
    std::string host;
    if (!host_file_name(argv[0], host) || ::chdir(host.c_str()) != 0) lisp_error("can't chdir:", argv[0]);
  }
  return current_directory();
}

// The longest search text the host takes.
constexpr std::size_t MAX_SEARCH_TEXT = PATH_MAX - 1;

bool directory_entry_p(const std::string& full) {
  struct stat st;
  return ::stat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The names in dir matching pattern, in the order the host lists them; kind
// positive keeps the entries that are not directories, negative only
// directories.
std::vector<std::string> list_directory(const std::string& dir, const std::string& pattern, std::int32_t kind) {
  std::vector<std::string> names;
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return names;
  while (dirent* e = ::readdir(d)) {
    if (::fnmatch(pattern.c_str(), e->d_name, 0) != 0) continue;
    if (kind != 0 && directory_entry_p(dir + e->d_name) != (kind < 0)) continue;
    names.emplace_back(e->d_name);
  }
  ::closedir(d);
  return names;
}

LispObject string_list(const std::vector<std::string>& names) {
  LispObject list = NIL;
  GcProtect gp(list);
  for (auto it = names.rbegin(); it != names.rend(); ++it) list = cons(make_string_copy(it->c_str()), list);
  return list;
}

// (directory-files [directory [pattern [kind]]]): the directory defaults to
// the current one, the pattern (a shell wildcard) to every entry.
LispObject lisp_directory_files(int argc, LispObject* argv) {
  check_argc(argc, 0, 3);
  std::string dir = "./", pattern = "*";
  if (!absent(argc, argv, 0) && string_length(string_arg(argv[0])) > 0 && !host_file_name(argv[0], dir)) return NIL;
  if (!absent(argc, argv, 1) && !host_file_name(string_arg(argv[1]), pattern)) return NIL;
  std::int32_t kind = absent(argc, argv, 2) ? 0 : fixnum_arg(argv[2]);
  if (dir.size() + pattern.size() + 1 > MAX_SEARCH_TEXT) lisp_error("file pattern specification is too long");
  std::string search = dir;
  if (search.back() != '/') search += '/';
  search += pattern;
  // The pattern may itself hold directories: the last component is matched.
  std::size_t cut = search.rfind('/') + 1;
  return string_list(list_directory(search.substr(0, cut), search.substr(cut), kind));
}

// ---- the environment and subprocesses ----------------------------------------------

LispObject lisp_getenv(LispObject name) {
  if (symbolp(name)) name = symbol_name(name);
  string_arg(name);
  std::string key(string_chars(name), static_cast<std::size_t>(string_length(name)));
  if (key.find('\0') != std::string::npos) return NIL;
  const char* value = std::getenv(key.c_str());
  return value != nullptr ? make_string_copy(value) : NIL;
}

// Runs argv[0] with argv and waits; true when it exited with status 0.
bool run_and_wait(const std::vector<const char*>& args) {
  pid_t pid;
  std::vector<char*> argv;
  for (const char* a : args) argv.push_back(const_cast<char*>(a));
  argv.push_back(nullptr);
  if (::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status;
  while (::waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// (shell [command]): the command goes to /bin/sh -c as one argument, exactly
// as given; without one the user's shell ($SHELL, else /bin/sh) is run.
LispObject lisp_shell(int argc, LispObject* argv) {
  check_argc(argc, 0, 1);
  bool ok;
  if (absent(argc, argv, 0)) {
    const char* sh = std::getenv("SHELL");
    ok = run_and_wait({sh != nullptr && *sh != '\0' ? sh : "/bin/sh"});
  } else {
    LispObject cmd = string_arg(argv[0]);
    std::string text(string_chars(cmd), static_cast<std::size_t>(string_length(cmd)));
    // A NUL would cut the command short: such a command is not run at all.
    ok = text.find('\0') == std::string::npos && run_and_wait({"/bin/sh", "-c", text.c_str()});
  }
  if (!ok) lisp_error("can't execute subprocess command");
  return T;
}

// ---- clock and local time ----------------------------------------------------------

std::int64_t process_ms() {
  timespec ts;
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Taken once, during static initialisation.
const std::int64_t clock_base = process_ms();

LispObject lisp_get_internal_run_time() { return make_fixnum(run_time_ms()); }

LispObject lisp_localtime_vector(int argc, LispObject* argv) {
  check_argc(argc, 0, 1);
  LispObject v = argc == 0 ? make_vector(8) : argv[0];
  if (!vectorp(v)) bad_type("vectorp", v);
  if (vector_length(v) < 8) lisp_error("vector too short:", v);
  std::time_t now = std::time(nullptr);
  std::tm t;
  ::localtime_r(&now, &t);
  const int fields[8] = {t.tm_sec, t.tm_min, t.tm_hour, t.tm_mday, t.tm_mon, t.tm_year, t.tm_wday, t.tm_yday};
  for (int i = 0; i < 8; ++i) vector_elt(v, i) = make_shortnum(fields[i]);
  return v;
}

// ---- user break and console interrupt ------------------------------------------------

// nil when the host reports no user break; otherwise T, after running the
// keyboard-break handler when act is given and not nil.
LispObject lisp_kbd_break_p(int argc, LispObject* argv) {
  check_argc(argc, 0, 1);
  if (!host_user_break()) return NIL;
  if (!absent(argc, argv, 0)) keyboard_break(false);
  return T;
}

void on_console_interrupt(int) {
  console_interrupt_flag = 1;
  std::signal(SIGINT, on_console_interrupt);
}

}  // namespace

std::int32_t run_time_ms() { return static_cast<std::int32_t>(process_ms() - clock_base); }

volatile std::sig_atomic_t console_interrupt_flag = 0;

void install_console_interrupt_handler() { std::signal(SIGINT, on_console_interrupt); }
INIT_HOOK(200, install_console_interrupt_handler);

LISP_SUBR("mkdir", lisp_mkdir);
LISP_SUBR("rmdir", lisp_rmdir);
LISP_SUBR("chdir", lisp_chdir);
LISP_SUBR("directory-files", lisp_directory_files);
LISP_SUBR("getenv", lisp_getenv);
LISP_SUBR("shell", lisp_shell);
LISP_SUBR("get-internal-run-time", lisp_get_internal_run_time);
LISP_SUBR("_localtime-vector", lisp_localtime_vector);
LISP_SUBR("_kbd-break-p", lisp_kbd_break_p);
