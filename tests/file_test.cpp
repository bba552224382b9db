// Files and operating-system services: the four open modes and what they do
// to the file on disk, the file port's failures, the file object, the file
// queries and name functions in both separator forms, directories, the
// environment, `shell`, local time, the user-break query and SIGINT.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kern/dm/dms.h"
#include "kern/dm/gc.h"
#include "kern/fns/lcons.h"
#include "kern/fns/lvector.h"
#include "kern/io/file.h"
#include "kern/io/print.h"
#include "kern/io/stream.h"
#include "kern/src/eval.h"
#include "kern/src/hash.h"
#include "kern/src/symbol.h"
#include "tests/kernel_test.h"
#include "tests/testhost.h"

namespace fs = std::filesystem;

namespace {

// An argument of call_with(): a native text becomes a new Lisp string while
// the arguments made before it are protected (the shared call() takes
// objects made beforehand, which a collection between them could free).
struct Arg {
  Arg(LispObject o) : object(o) {}
  Arg(const char* t) : text(t), is_text(true) {}
  Arg(const std::string& t) : text(t), is_text(true) {}
  LispObject object = NIL;
  std::string text;
  bool is_text = false;
};

LispObject call_with(const char* name, std::initializer_list<Arg> args = {}) {
  LispObject f = find_symbol(name);
  EXPECT_TRUE(symbolp(f)) << name;
  LispObject argv[4] = {NIL, NIL, NIL, NIL};
  GcProtect gp(f, argv[0], argv[1], argv[2], argv[3]);
  int argc = 0;
  for (const Arg& a : args)
    argv[argc++] = a.is_text ? make_string_copy(a.text.data(), static_cast<std::int32_t>(a.text.size())) : a.object;
  return apply(f, argc, argv);
}

LispObject num(std::int32_t v) { return make_fixnum(v); }
std::int32_t file_error() { return fixnum_value(symbol_value(sym_file_error)); }

std::vector<std::string> texts_of(LispObject list) {
  std::vector<std::string> out;
  for (; consp(list); list = cdr_ref(list)) out.push_back(text_of(car_ref(list)));
  return out;
}

std::vector<std::string> sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

std::string read_disk(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_disk(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Every test works in a fresh temporary directory that it removes again,
// and leaves the current directory and *file-error* as it found them.
class FileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/oxa-file-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    cwd_ = fs::current_path();
    saved_file_error_ = symbol_value(sym_file_error);
  }
  void TearDown() override {
    fs::current_path(cwd_);
    fs::remove_all(dir_);
    symbol_value(sym_file_error) = saved_file_error_;
  }
  std::string path(const std::string& name) const { return dir_ + "/" + name; }

  // Opens through `open`; the stream is kept reachable by the caller's frame.
  LispObject open(const std::string& name, LispObject mode) { return call_with("open", {path(name), mode}); }

  std::string dir_;
  fs::path cwd_;
  LispObject saved_file_error_ = NIL;
};

// The file object a file stream holds as its port.
LispObject file_of(LispObject stream) {
  StreamNode* n = stream_node(stream);
  return n->out_port != NIL ? n->out_port : n->in_port;
}

void write_text(LispObject s, const std::string& t) { stream_write_chars(s, t.data(), t.size()); }

std::string read_all(LispObject s) {
  std::string out;
  for (int c; (c = stream_read_byte(s)) >= 0;) out += static_cast<char>(c);
  return out;
}

}  // namespace

// ---- open and the four modes ---------------------------------------------------------

TEST_F(FileTest, OutputCreatesAndTruncatesInputReadsItBack) {
  write_disk(path("f"), "an older and longer content");
  {
    LispObject s = open("f", kw_output);
    GcProtect gp(s);
    EXPECT_TRUE(output_streamp(s));
    EXPECT_FALSE(input_streamp(s));
    write_text(s, "abc");
    stream_close(s);
  }
  EXPECT_EQ(read_disk(path("f")), "abc");
  LispObject s = open("f", kw_input);
  GcProtect gp(s);
  EXPECT_TRUE(input_streamp(s));
  EXPECT_FALSE(output_streamp(s));
  EXPECT_EQ(read_all(s), "abc");
  stream_close(s);
  // :OUTPUT also creates a missing file.
  LispObject t = open("new", kw_output);
  stream_close(t);
  EXPECT_TRUE(fs::exists(path("new")));
}

TEST_F(FileTest, AppendAddsToTheEndAndCreatesAMissingFile) {
  write_disk(path("log"), "abc");
  for (const char* name : {"log", "fresh"}) {
    LispObject s = open(name, kw_append);
    GcProtect gp(s);
    EXPECT_EQ(call_with("_file-mode", {file_of(s)}), kw_append);
    write_text(s, "def");
    stream_close(s);
  }
  EXPECT_EQ(read_disk(path("log")), "abcdef");
  EXPECT_EQ(read_disk(path("fresh")), "def");
}

TEST_F(FileTest, IoReadsAndWritesWithoutTruncating) {
  write_disk(path("rw"), "0123456789");
  LispObject s = open("rw", kw_io);
  GcProtect gp(s);
  EXPECT_TRUE(input_streamp(s) && output_streamp(s));
  EXPECT_EQ(call_with("_file-mode", {file_of(s)}), kw_io);
  EXPECT_EQ(stream_read_byte(s), '0');
  stream_close(s);
  EXPECT_EQ(read_disk(path("rw")), "0123456789");
  // Created when missing; what was written can be read back after a seek.
  LispObject t = open("created", kw_io);
  GcProtect gpt(t);
  write_text(t, "xyz");
  set_stream_input_position(t, 0);
  EXPECT_EQ(read_all(t), "xyz");
  stream_close(t);
  EXPECT_EQ(read_disk(path("created")), "xyz");
}

// Large transfers cross both the stream buffer and the host's piece size.
TEST_F(FileTest, LargeFilesGoThroughInPieces) {
  std::string big(70000, '\0');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('a' + i % 26);
  write_disk(path("big"), big);
  LispObject s = open("big", kw_input);
  GcProtect gp(s);
  EXPECT_EQ(read_all(s), big);
  stream_close(s);
  // Read straight from the port into one string.
  LispObject whole = make_dynamic_string(static_cast<std::int32_t>(big.size()) + 10);
  GcProtect gpw(whole);
  s = open("big", kw_input);
  EXPECT_EQ(stream_read_bytes(s, whole, string_length(whole), 0), static_cast<std::int32_t>(big.size()));
  EXPECT_EQ(std::string(string_chars(whole), big.size()), big);
  stream_close(s);

  LispObject body = make_string_copy(big.data(), static_cast<std::int32_t>(big.size()));
  GcProtect gpb(body);
  LispObject o = open("copy", kw_output);
  GcProtect gpo(o);
  stream_write_bytes(o, body, string_length(body), 0);
  stream_close(o);
  EXPECT_EQ(read_disk(path("copy")), big);
}

TEST_F(FileTest, OpenFailuresSetTheHostErrorNumber) {
  struct Case {
    const char* name;
    LispObject* mode;
    int err;
  };
  fs::create_directory(path("sub"));
  const Case cases[] = {
      {"missing", &kw_input, ENOENT},
      {"no/such/dir/file", &kw_output, ENOENT},
      {"sub", &kw_input, EISDIR},  // a directory is no file to open
      {"sub", &kw_output, EISDIR},
      {"sub", &kw_io, EISDIR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LispObject name = make_string_copy(path(c.name).c_str());
    GcProtect gp(name);
    symbol_value(sym_file_error) = num(0);
    // The name is given as its text, without quotes.
    EXPECT_LISP_ERROR(call_with("open", {name, *c.mode}), "open file error: " + path(c.name));
    EXPECT_EQ(file_error(), c.err);
    symbol_value(sym_file_error) = num(0);
    EXPECT_EQ(call_with("open", {name, *c.mode, T}), NIL);
    EXPECT_EQ(file_error(), c.err);
  }
  EXPECT_EQ(open_input_file_stream(make_string_copy(path("missing").c_str()), true), NIL);
  EXPECT_EQ(open_io_file_stream(make_string_copy(path("no/such").c_str()), true), NIL);
}

TEST_F(FileTest, OpenChecksItsArguments) {
  LispObject bad = intern(":SIDEWAYS");
  EXPECT_LISP_ERROR(call_with("open", {path("f"), bad}),
                    "<:SIDEWAYS>: invalid keyword for open mode, valids are: :INPUT, :OUTPUT, :APPEND, :IO");
  EXPECT_LISP_ERROR(call_with("open", {num(5), kw_input}), "bad argument type: stringp 5");
  EXPECT_LISP_ERROR(call_with("open", {path("f")}), "too few arguments");
  EXPECT_LISP_ERROR(call_with("open", {path("f"), kw_input, T, T}), "too many arguments");
  EXPECT_FALSE(fs::exists(path("f")));
}

// A backslash name reaches the system with slashes.
TEST_F(FileTest, BackslashNamesOpenTheSameFile) {
  fs::create_directory(path("d"));
  write_disk(path("d/f"), "slash");
  std::string name = dir_ + "\\d\\f";
  LispObject s = call_with("open", {name, kw_input});
  GcProtect gp(s);
  EXPECT_EQ(read_all(s), "slash");
  EXPECT_EQ(text_of(call_with("_file-filename", {file_of(s)})), name);  // kept as given
  stream_close(s);
}

// ---- the file object and its port ----------------------------------------------------

TEST_F(FileTest, FileObjectAccessorsAndPrintedForm) {
  LispObject s = open("a.lsp", kw_output);
  GcProtect gp(s);
  LispObject f = file_of(s);
  GcProtect gpf(f);
  EXPECT_TRUE(filep(f));
  EXPECT_EQ(call_with("_file-filename", {f}), file_node(f)->name);
  EXPECT_EQ(call_with("_file-mode", {f}), kw_output);
  LispObject id = call_with("_file-id", {f});
  ASSERT_TRUE(fixnump(id));
  EXPECT_GE(::fcntl(fixnum_value(id), F_GETFD), 0);

  char hex[16];
  std::snprintf(hex, sizeof hex, "%08x", f);
  std::string name = printed(file_node(f)->name);
  EXPECT_EQ(printed(f), "#<file @" + std::string(hex) + " " + name + ">");
  symbol_value(sym_al_print) = T;
  EXPECT_EQ(printed(f), "#<file " + name + ">");
  symbol_value(sym_al_print) = NIL;

  stream_close(s);
  EXPECT_EQ(call_with("_file-id", {f}), NIL);
  EXPECT_LISP_ERROR(call_with("_file-id", {num(3)}), "bad argument type: filep 3");
  EXPECT_LISP_ERROR(call_with("_file-mode", {s}), "bad argument type: filep " + printed(s));
}

TEST_F(FileTest, ANamelessFileObjectIsNotOpen) {
  LispObject f = make_file_object(NIL, FILE_INPUT, false);
  GcProtect gp(f);
  EXPECT_FALSE(file_open_p(f));
  EXPECT_EQ(call_with("_file-id", {f}), NIL);
  EXPECT_EQ(call_with("_file-filename", {f}), NIL);
  char hex[16];
  std::snprintf(hex, sizeof hex, "%08x", f);
  EXPECT_EQ(printed(f), "#<file @" + std::string(hex) + ">");
  EXPECT_LISP_ERROR(make_file_object(NIL, 5, false),
                    "Assert failed in file KERN\\IO\\FILE, line " + std::string("148") + ":\r\nbad mode\r\n");
}

// A host read failure closes the file and signals with it.
TEST_F(FileTest, ReadFailureClosesTheFile) {
  write_disk(path("r"), "data");
  LispObject s = open("r", kw_input);
  GcProtect gp(s);
  LispObject f = file_of(s);
  GcProtect gpf(f);
  // Put a directory behind the descriptor: reading it fails with EISDIR.
  int d = ::open(dir_.c_str(), O_RDONLY);
  ASSERT_GE(d, 0);
  ASSERT_GE(::dup2(d, file_node(f)->fd), 0);
  ::close(d);
  EXPECT_LISP_ERROR(stream_read_byte(s), "read error: " + printed(f));
  EXPECT_EQ(file_error(), EISDIR);
  EXPECT_FALSE(file_open_p(f));
}

// A write the host refuses never reports success.
TEST_F(FileTest, WriteFailureClosesTheFile) {
  LispObject s = call_with("open", {"/dev/full", kw_output});
  GcProtect gp(s);
  LispObject f = file_of(s);
  GcProtect gpf(f);
  write_text(s, "lost");
  EXPECT_LISP_ERROR(stream_flush(s), "write error: " + printed(f));
  EXPECT_EQ(file_error(), ENOSPC);
  EXPECT_FALSE(file_open_p(f));
}

// A dropped stream whose pending output cannot be written is closed by the
// collector without an error jump out of the collection.
TEST_F(FileTest, CollectorFlushingADroppedStreamThatFails) {
  {
    LispObject s = call_with("open", {"/dev/full", kw_output});
    GcProtect gp(s);
    write_text(s, "lost");
  }
  set_file_error(0);
  std::string m = error_of([] { collect("file test"); });
  EXPECT_EQ(m, "");
  EXPECT_EQ(file_error(), ENOSPC);
  EXPECT_EQ(error_of([] { collect("file test"); }), "");  // the sweep finished: nothing is left half done
}

// A failing seek signals but leaves the file open.
TEST_F(FileTest, SeekFailureKeepsTheFileOpen) {
  write_disk(path("s"), "0123456789");
  LispObject s = open("s", kw_input);
  GcProtect gp(s);
  LispObject f = file_of(s);
  GcProtect gpf(f);
  const PortOps* ops = port_ops_by_handle(file_node(f)->ops);
  EXPECT_EQ(ops->seek(f, 4, 0), 4);
  EXPECT_EQ(ops->seek(f, 2, 1), 6);
  EXPECT_EQ(ops->seek(f, -1, 2), 9);
  EXPECT_EQ(ops->position(f), -1);
  EXPECT_LISP_ERROR(ops->seek(f, -20, 0), "seek error: " + printed(f));
  EXPECT_EQ(file_error(), EINVAL);
  EXPECT_TRUE(file_open_p(f));
  stream_close(s);
}

// The collector gives the descriptor of an unreachable file back to the host.
TEST_F(FileTest, CollectedFileClosesItsDescriptor) {
  write_disk(path("g"), "x");
  int fd;
  {
    LispObject f = make_file_object(make_string_copy(path("g").c_str()), FILE_INPUT, false);
    fd = file_node(f)->fd;
    ASSERT_GE(::fcntl(fd, F_GETFD), 0);
  }
  collect_forced(nullptr);
  collect_forced(nullptr);
  EXPECT_EQ(::fcntl(fd, F_GETFD), -1);
}

// ---- file queries ------------------------------------------------------------------------

TEST_F(FileTest, QueriesAnswerNilForMissingFiles) {
  write_disk(path("five"), "12345");
  write_disk(path("empty"), "");
  fs::create_directory(path("sub"));
  struct Case {
    const char* name;
    LispObject readable, directory;
    std::int32_t size;  // -1: nil
  };
  const Case cases[] = {
      {"five", T, NIL, 5},
      {"empty", T, NIL, 0},
      {"sub", T, T, -2},  // a directory's size is the host's business
      {"missing", NIL, NIL, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::string& name : {path(c.name), dir_ + "\\" + c.name}) {
      EXPECT_EQ(call_with("file-readable-p", {name}), c.readable);
      EXPECT_EQ(call_with("file-directory-p", {name}), c.directory);
      LispObject size = call_with("file-size", {name});
      if (c.size == -1) {
        EXPECT_EQ(size, NIL);
        EXPECT_EQ(call_with("file-mod-time", {name}), NIL);
      } else if (c.size >= 0) {
        EXPECT_EQ(size, num(c.size));
      }
    }
  }
  EXPECT_LISP_ERROR(call_with("file-size", {num(1)}), "bad argument type: stringp 1");
}

TEST_F(FileTest, ModificationTimeAndTouch) {
  write_disk(path("t"), "x");
  struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};  // 2001-09-09
  ASSERT_EQ(::utimensat(AT_FDCWD, path("t").c_str(), old, 0), 0);
  EXPECT_EQ(call_with("file-mod-time", {path("t")}), num(1000000000));
  std::time_t before = std::time(nullptr);
  EXPECT_EQ(call_with("file-touch", {path("t")}), T);
  LispObject now = call_with("file-mod-time", {path("t")});
  ASSERT_TRUE(fixnump(now));
  EXPECT_GE(fixnum_value(now), before);
  // Touch does not create.
  EXPECT_EQ(call_with("file-touch", {path("missing")}), NIL);
  EXPECT_FALSE(fs::exists(path("missing")));
}

TEST_F(FileTest, DeleteAndRename) {
  write_disk(path("a"), "A");
  EXPECT_EQ(call_with("file-rename", {path("a"), dir_ + "\\b"}), T);
  EXPECT_FALSE(fs::exists(path("a")));
  EXPECT_EQ(read_disk(path("b")), "A");
  EXPECT_EQ(call_with("file-rename", {path("a"), path("c")}), NIL);
  EXPECT_EQ(call_with("file-delete", {path("b")}), T);
  EXPECT_EQ(call_with("file-delete", {path("b")}), NIL);
  fs::create_directory(path("d"));
  EXPECT_EQ(call_with("file-delete", {path("d")}), NIL);  // not for directories
  EXPECT_LISP_ERROR(call_with("file-rename", {path("a"), num(2)}), "bad argument type: stringp 2");
}

// A name with a NUL byte would reach the system cut short, naming another
// file: it names no file at all.
TEST_F(FileTest, NamesWithNulNameNoFile) {
  write_disk(path("victim"), "keep");
  std::string cut = path("victim") + std::string(1, '\0') + "x";
  EXPECT_EQ(call_with("file-readable-p", {cut}), NIL);
  EXPECT_EQ(call_with("file-delete", {cut}), NIL);
  EXPECT_EQ(call_with("open", {cut, kw_output, T}), NIL);
  EXPECT_EQ(file_error(), EINVAL);
  EXPECT_EQ(read_disk(path("victim")), "keep");
}

// ---- file names ------------------------------------------------------------------------------

TEST(FileNames, DirectoryAndNonDirectoryParts) {
  struct Case {
    const char* name;
    const char* directory;
    const char* non_directory;
  };
  const Case cases[] = {
      {"/a/b.txt", "/a", "b.txt"},   {"\\a\\b.txt", "\\a", "b.txt"}, {"a/b\\c", "a/b", "c"},
      {"/b", "/", "b"},              {"\\b", "\\", "b"},             {"//b", "/", "b"},
      {"a//b", "a", "b"},            {"a/", "a", ""},                {"b.txt", "", "b.txt"},
      {"", "", ""},                  {"c:b.txt", "", "c:b.txt"},     {"/", "/", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(text_of(call_with("filename-directory", {c.name})), c.directory);
    EXPECT_EQ(text_of(call_with("filename-non-directory", {c.name})), c.non_directory);
  }
}

TEST(FileNames, AbsoluteNames) {
  for (const char* name : {"/x", "\\x", "/"}) EXPECT_EQ(call_with("filename-absolute-p", {name}), T) << name;
  for (const char* name : {"x", "", "c:\\x", "c:x", "./x"}) EXPECT_EQ(call_with("filename-absolute-p", {name}), NIL) << name;
}

TEST(FileNames, Extensions) {
  struct Case {
    const char* name;
    const char* extension;  // null: nil
    const char* non_extension;
  };
  const Case cases[] = {
      {"a.b.c", ".c", "a.b"},         {"a.txt", ".txt", "a"},   {"a.", ".", "a"},
      {".profile", nullptr, nullptr}, {"a", nullptr, nullptr},  {".", nullptr, nullptr},
      {"..", nullptr, nullptr},       {"a..", ".", "a."},        {"dir.d/file", nullptr, nullptr},
      {"dir.d\\file", nullptr, nullptr}, {"/x.y/z.tar.gz", ".gz", "/x.y/z.tar"}, {"dir.d/", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LispObject name = make_string_copy(c.name);
    GcProtect gp(name);
    LispObject ext = call_with("filename-extension", {name});
    GcProtect gpe(ext);
    LispObject base = call_with("filename-non-extension", {name});
    if (c.extension == nullptr) {
      EXPECT_EQ(ext, NIL);
      EXPECT_EQ(base, name);  // the argument itself
    } else {
      EXPECT_EQ(text_of(ext), c.extension);
      EXPECT_EQ(text_of(base), c.non_extension);
    }
  }
  EXPECT_EQ(text_of(call_with("filename-extension", {"a_b.c", num('_')})), "_b.c");
  EXPECT_EQ(text_of(call_with("filename-non-extension", {"a_b.c", num('_')})), "a");
  EXPECT_EQ(call_with("filename-extension", {"a.b", num('.' + 256)}), NIL);
  EXPECT_EQ(text_of(call_with("filename-extension", {"a.b", NIL})), ".b");
}

TEST(FileNames, ArgumentChecks) {
  for (const char* fn : {"filename-directory", "filename-non-directory", "filename-absolute-p",
                         "filename-extension", "filename-non-extension"})
    EXPECT_LISP_ERROR(call_with(fn, {num(7)}), "bad argument type: stringp 7") << fn;
  LispObject sym = intern("filetest-sep");
  EXPECT_LISP_ERROR(call_with("filename-extension", {"a.b", sym}), "bad argument type: fixnump: " + printed(sym));
  EXPECT_LISP_ERROR(call_with("filename-extension", {}), "too few arguments");
}

// ---- directories -----------------------------------------------------------------------------

TEST_F(FileTest, MakeAndRemoveDirectories) {
  EXPECT_EQ(call_with("mkdir", {path("d")}), T);
  EXPECT_TRUE(fs::is_directory(path("d")));
  EXPECT_EQ(call_with("mkdir", {path("d")}), NIL);
  EXPECT_EQ(call_with("mkdir", {dir_ + "\\d\\e"}), T);
  EXPECT_TRUE(fs::is_directory(path("d/e")));
  EXPECT_EQ(call_with("rmdir", {path("d")}), NIL);  // not empty
  EXPECT_EQ(call_with("rmdir", {path("d/e")}), T);
  EXPECT_EQ(call_with("rmdir", {path("d")}), T);
  EXPECT_EQ(call_with("rmdir", {path("d")}), NIL);
  EXPECT_LISP_ERROR(call_with("mkdir", {}), "too few arguments");
  EXPECT_LISP_ERROR(call_with("rmdir", {path("d"), path("e")}), "too many arguments");
}

TEST_F(FileTest, ChangeDirectory) {
  std::string here = fs::current_path().string();
  EXPECT_EQ(text_of(call_with("chdir")), here);
  EXPECT_EQ(text_of(call_with("chdir", {""})), here);
  EXPECT_EQ(text_of(call_with("chdir", {NIL})), here);
  fs::create_directory(path("sub"));
  std::string sub = fs::canonical(path("sub")).string();
  EXPECT_EQ(text_of(call_with("chdir", {dir_ + "\\sub"})), sub);
  EXPECT_EQ(fs::current_path().string(), sub);
  LispObject missing = make_string_copy(path("missing").c_str());
  GcProtect gp(missing);
  EXPECT_LISP_ERROR(call_with("chdir", {missing}), "can't chdir: " + printed(missing));
  EXPECT_EQ(fs::current_path().string(), sub);
  EXPECT_LISP_ERROR(call_with("chdir", {num(1)}), "bad argument type: stringp 1");
}

TEST_F(FileTest, DirectoryFiles) {
  write_disk(path("a.lsp"), "");
  write_disk(path("b.fsl"), "");
  write_disk(path("c"), "");
  fs::create_directory(path("sub"));
  fs::create_directory(path("sub.d"));
  write_disk(path("sub/x.lsp"), "");
  using V = std::vector<std::string>;
  const V all = {".", "..", "a.lsp", "b.fsl", "c", "sub", "sub.d"};
  EXPECT_EQ(sorted(texts_of(call_with("directory-files", {dir_}))), all);
  EXPECT_EQ(sorted(texts_of(call_with("directory-files", {dir_ + "/"}))), all);
  EXPECT_EQ(sorted(texts_of(call_with("directory-files", {dir_ + "\\", NIL, NIL}))), all);
  EXPECT_EQ(texts_of(call_with("directory-files", {dir_, "*.lsp"})), V{"a.lsp"});
  EXPECT_EQ(sorted(texts_of(call_with("directory-files", {dir_, "*", num(1)}))), (V{"a.lsp", "b.fsl", "c"}));
  EXPECT_EQ(sorted(texts_of(call_with("directory-files", {dir_, "*", num(-1)}))), (V{".", "..", "sub", "sub.d"}));
  EXPECT_EQ(sorted(texts_of(call_with("directory-files", {dir_, "*.d", num(-1)}))), V{"sub.d"});
  EXPECT_EQ(texts_of(call_with("directory-files", {dir_, "sub\\*.lsp", num(1)})), V{"x.lsp"});
  EXPECT_EQ(call_with("directory-files", {dir_, "*.none"}), NIL);
  EXPECT_EQ(call_with("directory-files", {path("missing")}), NIL);
  // Without a directory: the current one.
  fs::current_path(dir_);
  EXPECT_EQ(sorted(texts_of(call_with("directory-files"))), all);
  EXPECT_EQ(sorted(texts_of(call_with("directory-files", {"", "*.fsl"}))), V{"b.fsl"});
}

TEST_F(FileTest, DirectoryFilesChecksItsArguments) {
  std::string longest(PATH_MAX - 2, 'd');  // with the separator and "*": one too many
  EXPECT_LISP_ERROR(call_with("directory-files", {longest}), "file pattern specification is too long");
  EXPECT_EQ(call_with("directory-files", {longest.substr(1)}), NIL);
  EXPECT_LISP_ERROR(call_with("directory-files", {dir_, "*", "x"}), "bad argument type: fixnump: \"x\"");
  EXPECT_LISP_ERROR(call_with("directory-files", {num(1)}), "bad argument type: stringp 1");
  EXPECT_LISP_ERROR(call_with("directory-files", {dir_, "*", num(0), NIL}), "too many arguments");
}

// ---- environment and subprocesses ----------------------------------------------------------

TEST(FileEnvironment, GetenvReadsTheProcessEnvironment) {
  ASSERT_EQ(::setenv("OXA_FILE_TEST_VAR", "a value \"quoted\"", 1), 0);
  EXPECT_EQ(text_of(call_with("getenv", {"OXA_FILE_TEST_VAR"})), "a value \"quoted\"");
  EXPECT_EQ(text_of(call_with("getenv", {intern("OXA_FILE_TEST_VAR")})), "a value \"quoted\"");
  ASSERT_EQ(::setenv("OXA_FILE_TEST_VAR", "", 1), 0);
  EXPECT_EQ(text_of(call_with("getenv", {"OXA_FILE_TEST_VAR"})), "");
  ASSERT_EQ(::unsetenv("OXA_FILE_TEST_VAR"), 0);
  EXPECT_EQ(call_with("getenv", {"OXA_FILE_TEST_VAR"}), NIL);
  EXPECT_LISP_ERROR(call_with("getenv", {num(4)}), "bad argument type: stringp 4");
  EXPECT_LISP_ERROR(call_with("getenv", {"A", "B"}), "too many arguments");
}

// The command reaches /bin/sh -c as one argument: quotes and runs of blanks
// arrive as written.
TEST_F(FileTest, ShellPassesTheCommandUnchanged) {
  std::string out = path("out file");
  std::string cmd = "printf '%s|' \"a  b\" 'c \"d\"' $((2+3)) > '" + out + "'";
  EXPECT_EQ(call_with("shell", {cmd}), T);
  EXPECT_EQ(read_disk(out), "a  b|c \"d\"|5|");
  EXPECT_LISP_ERROR(call_with("shell", {"exit 3"}), "can't execute subprocess command");
  EXPECT_LISP_ERROR(call_with("shell", {"kill -9 $$"}), "can't execute subprocess command");
  EXPECT_LISP_ERROR(call_with("shell", {std::string("true") + '\0' + "; exit 1"}), "can't execute subprocess command");
  EXPECT_LISP_ERROR(call_with("shell", {num(1)}), "bad argument type: stringp 1");
}

// Without a command the user's shell is run.
TEST(FileEnvironment, ShellWithoutCommandRunsTheUsersShell) {
  const char* saved = std::getenv("SHELL");
  std::string keep = saved ? saved : "";
  ::setenv("SHELL", "/bin/true", 1);
  EXPECT_EQ(call_with("shell"), T);
  ::setenv("SHELL", "/bin/false", 1);
  EXPECT_LISP_ERROR(call_with("shell"), "can't execute subprocess command");
  ::setenv("SHELL", "/no/such/shell", 1);
  EXPECT_LISP_ERROR(call_with("shell"), "can't execute subprocess command");
  if (saved) ::setenv("SHELL", keep.c_str(), 1);
  else ::unsetenv("SHELL");
}

// ---- clock, local time, user break, console interrupt -----------------------------------

TEST(FileOs, RunTimeClock) {
  LispObject a = call_with("get-internal-run-time");
  ASSERT_TRUE(fixnump(a));
  EXPECT_GE(fixnum_value(a), 0);
  LispObject b = call_with("get-internal-run-time");
  EXPECT_GE(fixnum_value(b), fixnum_value(a));
  EXPECT_GE(run_time_ms(), fixnum_value(b));
}

TEST(FileOs, LocaltimeVector) {
  auto expected = [] {
    std::time_t now = std::time(nullptr);
    std::tm t;
    ::localtime_r(&now, &t);
    return std::vector<int>{t.tm_hour, t.tm_mday, t.tm_mon, t.tm_year, t.tm_wday, t.tm_yday};
  };
  auto fields = [](LispObject v) {
    std::vector<int> out;
    for (int i = 2; i < 8; ++i) out.push_back(fixnum_value(vector_elt(v, i)));
    return out;
  };
  std::vector<int> before = expected();
  LispObject v = call_with("_localtime-vector");
  ASSERT_TRUE(vectorp(v));
  EXPECT_EQ(vector_length(v), 8);
  std::vector<int> got = fields(v);
  EXPECT_TRUE(got == before || got == expected());
  EXPECT_LT(fixnum_value(vector_elt(v, 0)), 62);
  EXPECT_LT(fixnum_value(vector_elt(v, 1)), 60);

  LispObject w = make_vector(10, num(-1));
  GcProtect gp(w);
  EXPECT_EQ(call_with("_localtime-vector", {w}), w);
  EXPECT_TRUE(fixnump(vector_elt(w, 7)) && fixnum_value(vector_elt(w, 5)) > 100);
  EXPECT_EQ(vector_elt(w, 8), num(-1));

  LispObject short_one = make_vector(7);
  GcProtect gps(short_one);
  EXPECT_LISP_ERROR(call_with("_localtime-vector", {short_one}), "vector too short: " + printed(short_one));
  EXPECT_LISP_ERROR(call_with("_localtime-vector", {num(8)}), "bad argument type: vectorp 8");
}

TEST(FileOs, KbdBreakPAsksTheHost) {
  testhost::set_usrbrk(0);
  EXPECT_EQ(call_with("_kbd-break-p"), NIL);
  EXPECT_EQ(call_with("_kbd-break-p", {T}), NIL);
  testhost::set_usrbrk(1);
  EXPECT_EQ(call_with("_kbd-break-p", {NIL}), T);
  testhost::set_usrbrk(1);
  EXPECT_LISP_ERROR(call_with("_kbd-break-p", {T}), "unhandled keyboard interrupt");
  testhost::set_usrbrk(0);
}

// The handler sets the flag and stays installed for the next interrupt.
TEST(FileOs, ConsoleInterruptSetsTheFlag) {
  console_interrupt_flag = 0;
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(std::raise(SIGINT), 0);
    EXPECT_EQ(console_interrupt_flag, 1);
    console_interrupt_flag = 0;
  }
}

TEST(FileOs, FileErrorStartsAtZeroAndTerminalIoIsProtected) {
  EXPECT_TRUE(fixnump(symbol_value(sym_file_error)));
  EXPECT_TRUE(symbol_protected(sym_terminal_io));
}
