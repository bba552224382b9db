// `find-file`: the file search under a list of directories and a list of
// extensions that the library's loading functions build on.
//
// Names are the host's: a "\" in the name, a directory or an extension is
// taken as "/", and a directory is joined to the name with "/".  No length
// limit is imposed beyond the system's own: a candidate the system cannot
// look up simply does not exist.
#include <string>
#include <vector>

#include "../dm/dms.h"
#include "../fns/lcons.h"
#include "../fns/lstring.h"
#include "../io/file.h"
#include "../src/err.h"
#include "../src/gcprotect.h"
#include "../src/inisym.h"

namespace {

std::string host_text(LispObject s) {
  std::string text(string_chars(s), static_cast<std::size_t>(string_length(s)));
  for (char& c : text)
    if (c == '\\') c = '/';
  return text;
}

// A directory or extension argument: nil, one string, or a proper list of
// strings; the host texts of its strings, in order.
std::vector<std::string> string_list_arg(LispObject arg) {
  std::vector<std::string> out;
  if (stringp(arg)) {
    out.push_back(host_text(arg));
    return out;
  }
  if (arg != NIL && !consp(arg)) bad_type("(or stringp listp):", arg);
  LispObject tail = arg;
  for (; consp(tail); tail = cdr_ref(tail)) {
    LispObject item = car_ref(tail);
    if (!stringp(item)) lisp_error("not string in list:", item);
    out.push_back(host_text(item));
  }
  if (tail != NIL) lisp_error("bad list:", tail);
  return out;
}

std::vector<std::string> optional_list(int argc, LispObject* argv, int i) {
  return argc > i ? string_list_arg(argv[i]) : std::vector<std::string>{};
}

std::string join(const std::string& dir, const std::string& name) {
  if (dir.empty() || dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

// The candidate exists (and, for a search that wants files only, is not
// a directory).
bool acceptable(const std::string& candidate, bool files_only) {
  LispObject s = make_string_copy(candidate.data(), static_cast<std::int32_t>(candidate.size()));
  GcProtect gp(s);
  if (!host_file_exists(s)) return false;
  return !files_only || !host_file_directory_p(s);
}

// (find-file name [directories [extensions [no-directory]]])
LispObject lisp_find_file(int argc, LispObject* argv) {
  check_argc(argc, 1, 4);
  if (!stringp(argv[0])) bad_type("stringp", argv[0]);
  std::string name = host_text(argv[0]);
  std::vector<std::string> dirs = optional_list(argc, argv, 1);
  std::vector<std::string> exts = optional_list(argc, argv, 2);
  bool files_only = !optional_absent(argc, argv, 3);
  if (!name.empty() && name[0] == '/') dirs.clear();
  // No directories is one pass with an empty prefix, no extensions one
  // pass with none.
  if (dirs.empty()) dirs.emplace_back();
  if (exts.empty()) exts.emplace_back();
  for (const std::string& dir : dirs) {
    std::string base = join(dir, name);
    for (const std::string& ext : exts) {
      std::string candidate = base + ext;
      if (candidate.empty() || !acceptable(candidate, files_only)) continue;
      return make_string_copy(candidate.data(), static_cast<std::int32_t>(candidate.size()));
    }
  }
  return NIL;
}

}  // namespace

LISP_SUBR("find-file", lisp_find_file);
