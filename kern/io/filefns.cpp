// `open`, the host form of file names, the file queries and the file-name
// functions.  The name functions work on the text alone and accept both
// separators, "/" and "\", so names written either way split the same.
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "../dm/dms.h"
#include "../src/gcprotect.h"
#include "../src/err.h"
#include "../src/inisym.h"
#include "file.h"

DEFSSYM(kw_input, ":INPUT");
DEFSSYM(kw_output, ":OUTPUT");
DEFSSYM(kw_io, ":IO");
DEFSSYM(kw_append, ":APPEND");
// Seek origins and the radix keyword for the run-time library; :START, :END
// and :PRESERVE-WHITESPACE come with read-from-string.
DEFSSYM(kw_begin, ":BEGIN");
DEFSSYM(kw_current, ":CURRENT");
DEFSSYM(kw_radix, ":RADIX");

// ---- open --------------------------------------------------------------------------

namespace {

LispObject string_arg(LispObject o) {
  if (!stringp(o)) bad_type("stringp", o);
  return o;
}

// The mode keyword in the order the keyword check names them.
std::int32_t open_mode_arg(LispObject k) {
  static const std::int32_t modes[] = {FILE_INPUT, FILE_OUTPUT, FILE_APPEND, FILE_IO};
  return modes[keyword_arg_check("open mode", k, {kw_input, kw_output, kw_append, kw_io})];
}

LispObject open_stream(LispObject name, LispObject mode, bool no_error) {
  string_arg(name);
  LispObject f = make_file_object(name, open_mode_arg(mode), no_error);
  return file_open_p(f) ? make_file_stream(f) : NIL;
}

LispObject lisp_open(int argc, LispObject* argv) {
  check_argc(argc, 2, 3);
  return open_stream(argv[0], argv[1], argc == 3 && argv[2] != NIL);
}

}  // namespace

LISP_SUBR("open", lisp_open);

// ---- host names and queries ----------------------------------------------------------

bool host_file_name(LispObject name, std::string& out) {
  const char* chars = string_chars(name);
  std::int32_t len = string_length(name);
  if (std::memchr(chars, 0, static_cast<std::size_t>(len)) != nullptr) {
    errno = EINVAL;
    return false;
  }
  out.assign(chars, static_cast<std::size_t>(len));
  for (char& c : out)
    if (c == '\\') c = '/';
  return true;
}

namespace {

bool host_stat(LispObject name, struct stat& st) {
  std::string host;
  return host_file_name(name, host) && ::stat(host.c_str(), &st) == 0;
}

}  // namespace

bool host_file_exists(LispObject name) {
  struct stat st;
  return host_stat(name, st);
}

bool host_file_directory_p(LispObject name) {
  struct stat st;
  return host_stat(name, st) && S_ISDIR(st.st_mode);
}

std::int64_t host_file_size(LispObject name) {
  struct stat st;
  return host_stat(name, st) ? static_cast<std::int64_t>(st.st_size) : -1;
}

std::int64_t host_file_mod_time(LispObject name) {
  struct stat st;
  return host_stat(name, st) ? static_cast<std::int64_t>(st.st_mtime) : 0;
}

bool host_file_touch(LispObject name) {
  std::string host;
  return host_file_name(name, host) && ::utimensat(AT_FDCWD, host.c_str(), nullptr, 0) == 0;
}

namespace {

// Integers are 32 bits: a size or time beyond them is answered as unknown
// rather than wrapped into a wrong number.
LispObject fixnum_or_nil(std::int64_t v) {
  return v >= 0 && v <= INT32_MAX ? make_fixnum(static_cast<std::int32_t>(v)) : NIL;
}

LispObject lisp_file_readable_p(LispObject name) { return lisp_bool(host_file_exists(string_arg(name))); }
LispObject lisp_file_directory_p(LispObject name) { return lisp_bool(host_file_directory_p(string_arg(name))); }
LispObject lisp_file_size(LispObject name) { return fixnum_or_nil(host_file_size(string_arg(name))); }

LispObject lisp_file_mod_time(LispObject name) {
  std::int64_t t = host_file_mod_time(string_arg(name));
  return t == 0 ? NIL : fixnum_or_nil(t);
}

LispObject lisp_file_touch(LispObject name) { return lisp_bool(host_file_touch(string_arg(name))); }

LispObject lisp_file_delete(LispObject name) {
  std::string host;
  return lisp_bool(host_file_name(string_arg(name), host) && ::unlink(host.c_str()) == 0);
}

LispObject lisp_file_rename(LispObject from, LispObject to) {
  string_arg(from);
  string_arg(to);
  std::string a, b;
  return lisp_bool(host_file_name(from, a) && host_file_name(to, b) && ::rename(a.c_str(), b.c_str()) == 0);
}

}  // namespace

LISP_SUBR("file-readable-p", lisp_file_readable_p);
LISP_SUBR("file-directory-p", lisp_file_directory_p);
LISP_SUBR("file-size", lisp_file_size);
LISP_SUBR("file-mod-time", lisp_file_mod_time);
LISP_SUBR("file-touch", lisp_file_touch);
LISP_SUBR("file-delete", lisp_file_delete);
LISP_SUBR("file-rename", lisp_file_rename);

// ---- file-name functions --------------------------------------------------------------

namespace {

bool separatorp(char c) { return c == '/' || c == '\\'; }

// The start of the last component: after the last separator.
std::int32_t last_component(const char* s, std::int32_t len) {
  std::int32_t i = len;
  while (i > 0 && !separatorp(s[i - 1])) --i;
  return i;
}

}  // namespace

// Up to the last separator, without the separators before the last
// component, except that a root keeps its separator: "a//b" gives "a",
// "/b" gives "/", "b" gives "".
std::int32_t filename_directory_length(const char* s, std::int32_t len) {
  std::int32_t e = last_component(s, len);
  while (e > 0 && separatorp(s[e - 1])) --e;
  if (e == 0 && len > 0 && separatorp(s[0])) e = 1;
  return e;
}

namespace {

// The start of the extension of name (separator sep), or -1 when it has none:
// the last sep of the last component that is not its first character; a
// component that is empty, sep alone or sep twice has none.
// A separator code outside 0..255 matches no character.
std::int32_t extension_start(const char* s, std::int32_t len, std::int32_t sep) {
  auto is_sep = [&](std::int32_t i) { return static_cast<unsigned char>(s[i]) == sep; };
  std::int32_t c = last_component(s, len);
  std::int32_t n = len - c;
  if (n == 0 || (n == 1 && is_sep(c)) || (n == 2 && is_sep(c) && is_sep(c + 1))) return -1;
  for (std::int32_t i = len - 1; i > c; --i)
    if (is_sep(i)) return i;
  return -1;
}

std::int32_t extension_separator(int argc, LispObject* argv) {
  if (argc < 2 || argv[1] == NIL) return '.';
  return fixnum_arg(argv[1]);
}

LispObject substring(LispObject s, std::int32_t from, std::int32_t to) {
  return make_string_copy(string_chars(s) + from, to - from);
}

LispObject lisp_filename_absolute_p(LispObject name) {
  string_arg(name);
  return lisp_bool(string_length(name) > 0 && separatorp(string_chars(name)[0]));
}

LispObject lisp_filename_directory(LispObject name) {
  string_arg(name);
  return substring(name, 0, filename_directory_length(string_chars(name), string_length(name)));
}

LispObject lisp_filename_non_directory(LispObject name) {
  string_arg(name);
  return substring(name, last_component(string_chars(name), string_length(name)), string_length(name));
}

LispObject lisp_filename_extension(int argc, LispObject* argv) {
  check_argc(argc, 1, 2);
  LispObject name = string_arg(argv[0]);
  std::int32_t sep = extension_separator(argc, argv);
  std::int32_t e = extension_start(string_chars(name), string_length(name), sep);
  return e < 0 ? NIL : substring(name, e, string_length(name));
}

LispObject lisp_filename_non_extension(int argc, LispObject* argv) {
  check_argc(argc, 1, 2);
  LispObject name = string_arg(argv[0]);
  std::int32_t sep = extension_separator(argc, argv);
  std::int32_t e = extension_start(string_chars(name), string_length(name), sep);
  return e < 0 ? name : substring(name, 0, e);
}

}  // namespace

LISP_SUBR("filename-absolute-p", lisp_filename_absolute_p);
LISP_SUBR("filename-directory", lisp_filename_directory);
LISP_SUBR("filename-non-directory", lisp_filename_non_directory);
LISP_SUBR("filename-extension", lisp_filename_extension);
LISP_SUBR("filename-non-extension", lisp_filename_non_extension);
