// Handle tables, and handles read back from cage memory after Lisp code has
// written nonsense over them with the raw-memory writers: every one ends in
// the kernel's assertion failure instead of a read outside its table, and
// the kernel goes on working once the word is put back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "kern/dm/dm.h"
#include "kern/io/print.h"
#include "kern/src/handles.h"
#include "kern/src/inisym.h"
#include "tests/kernel_test.h"
#include "tests/testhost.h"

namespace {

// ---- the table --------------------------------------------------------------------

constexpr HandleCheck TEST_CHECK{"table", "table.count() < capacity", "TESTS\\HANDLES", 7};

std::string failure(const char* expr) {
  return std::string("Assert failed in file TESTS\\HANDLES, line 7:\r\n") + expr + "\r\n";
}

TEST(HandleTable, HandlesNameTheirRecordsAndNothingElse) {
  int a = 0, b = 0, c = 0;
  HandleTable<int*, 4> table{TEST_CHECK};
  EXPECT_EQ(table.add(&a), 1u);
  EXPECT_EQ(table.add(&b), 2u);
  EXPECT_EQ(table.at(1), &a);
  EXPECT_EQ(table.at(2), &b);
  EXPECT_EQ(table.handle_of(&b), 2u);
  EXPECT_EQ(table.handle_of(&c), 0u);
  // 0 names nothing; nor does a handle past the last one, however large.
  for (std::uint32_t h : {0u, 3u, 4u, 0xffffffffu}) {
    EXPECT_EQ(table.find(h), nullptr) << h;
    EXPECT_LISP_ERROR(table.at(h), failure(("table.known(" + std::to_string(h) + ")").c_str())) << h;
  }
  EXPECT_EQ(table.add(&c), 3u);
  // The last slot stays free: a full table refuses the record.
  EXPECT_LISP_ERROR(table.add(&a), failure("table.count() < capacity"));
  EXPECT_EQ(table.count(), 3u);
}

TEST(HandleTable, ReusableHandlesGoBackToTheLowestFreeOne) {
  int a = 0, b = 0, c = 0;
  HandleTable<int*, 8, true> table{TEST_CHECK};
  table.add(&a);
  table.add(&b);
  table.add(&c);
  table.remove(2);
  EXPECT_EQ(table.find(2), nullptr);
  EXPECT_LISP_ERROR(table.at(2), failure("table.known(2)"));
  EXPECT_EQ(table.at(3), &c);
  EXPECT_EQ(table.add(&b), 2u);
  EXPECT_EQ(table.at(2), &b);
}

// ---- nonsense written over handles in the cage -------------------------------------

LispObject handles_test_echo(LispObject x) { return x; }
LISP_SUBR("%handles-test-echo", handles_test_echo);

// A file to read from, removed at the end of the test.
class TempFile {
 public:
  TempFile() {
    int fd = mkstemp(path_);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(write(fd, "text\n", 5), 5);
    close(fd);
  }
  ~TempFile() { std::remove(path_); }
  const char* path() const { return path_; }

 private:
  char path_[32] = "/tmp/oxa-handles-XXXXXX";
};

class ScribbledHandles : public ::testing::Test {
 protected:
  void SetUp() override { testhost::clear(); }
  void TearDown() override { eval_form_text("(setq %h-x nil)"); }

  // The 32-bit word at byte offset `at` of %h-x, through the raw reader.
  LispObject word_at(int at) {
    return eval_form_text(("(_ptr@ (+ (_addr-of %h-x) " + std::to_string(at) + "))").c_str());
  }
  void write_word(int at, LispObject value) {
    LispObject addr = eval_form_text(("(+ (_addr-of %h-x) " + std::to_string(at) + ")").c_str());
    call("_ptr@<-", {addr, value});
  }
};

// Each case: the object (in %h-x), the byte offset of a handle in it, an
// operation that reads the handle, and the table the assertion names.
TEST_F(ScribbledHandles, EndInAnAssertionFailure) {
  TempFile file;
  std::string open = std::string("(open \"") + file.path() + "\" :input)";
  struct Case {
    const char* object;
    int at;
    const char* operation;
    const char* table;
  } cases[] = {
      // The class word of a stream node: the stream operations dispatch on it.
      {"(make-string-input-stream \"abc\")", 0, "(read-char %h-x)", "stream_class_handles"},
      // The entry handle of a built-in function.
      {"%handles-test-echo", 12, "(%handles-test-echo 1)", "native_entries"},
      // The port operation handle of a file stream's input side.
      {open.c_str(), 12, "(read-char %h-x)", "port_ops_handles"},
  };
  for (const Case& c : cases) {
    eval_form_text((std::string("(setq %h-x ") + c.object + ")").c_str());
    LispObject saved = word_at(c.at);
    GcProtect gp(saved);
    std::string expected_head = "Assert failed in file ";
    for (std::int32_t nonsense : {305419896, -2}) {
      write_word(c.at, make_fixnum(nonsense));
      std::string message = error_of([&] { eval_form_text(c.operation); });
      std::string expr = std::string(c.table) + ".known(" + std::to_string(static_cast<std::uint32_t>(nonsense)) + ")";
      EXPECT_EQ(message.compare(0, expected_head.size(), expected_head), 0) << c.object << ": " << message;
      EXPECT_NE(message.find("\r\n" + expr + "\r\n"), std::string::npos) << c.object << ": " << message;
    }
    EXPECT_NE(testhost::prompt_output().find("*** OXA: last error can be FATAL ***"), std::string::npos);
    write_word(c.at, saved);
    EXPECT_EQ(error_of([&] { eval_form_text(c.operation); }), "") << c.object;
  }
  eval_form_text("(close %h-x)");
}

// Page headers carry the handles of their class and of their owner.  The
// introspection's validity test answers "no page" for an owner word that
// names no kind; the kernel's own lookups fail the assertion.
TEST_F(ScribbledHandles, PageHeaderWords) {
  UserFixedPool pool{16, "scribbled pages", -1, true};
  std::uint32_t block = pool.alloc();
  std::uint32_t page = page_beg(block);
  LispObject addr = make_shortnum(static_cast<std::int32_t>(page));
  PageHeader saved = *cage::at<PageHeader>(page);
  EXPECT_EQ(print_to_string(call("_dm-page-info", {addr, make_null_stream()})), "\"scribbled pages\"");

  call("_ptr@<-", {addr, make_shortnum(777), make_shortnum(3)});  // the owner word
  EXPECT_EQ(call("_dm-page-info", {addr, make_null_stream()}), NIL);
  EXPECT_NE(error_of([&] { owner_of(page); }).find("\r\nkind_handles.known(777)\r\n"), std::string::npos);
  call("_ptr@<-", {addr, make_shortnum(888), make_shortnum(0)});  // the class word
  EXPECT_NE(error_of([&] { page_class_of(page); }).find("\r\npage_class_handles.known(888)\r\n"), std::string::npos);

  *cage::at<PageHeader>(page) = saved;
  EXPECT_EQ(owner_of(page), &pool);
  pool.free_block(block);
}

// An error whose report goes to a stream with a scribbled class word fails
// the assertion while it is being reported.  That failure is shown on the
// host's command line once, instead of being reported through the same
// stream again and again until the native stack gives out.
TEST_F(ScribbledHandles, ErrorOutputStreamWrittenOver) {
  eval_form_text("(setq %h-x (make-string-output-stream))");
  LispObject saved = word_at(0);
  GcProtect gp(saved);
  {
    VarScope error_output(intern("*error-output*"));
    error_output.set(eval_form_text("%h-x"));
    write_word(0, make_fixnum(305419896));
    std::string message = error_of([&] { eval_form_text("(car 1)"); });
    EXPECT_NE(message.find("\r\nstream_class_handles.known(305419896)\r\n"), std::string::npos) << message;
    EXPECT_NE(testhost::prompt_output().find("\nerror: Assert failed in file "), std::string::npos);
    write_word(0, saved);
  }
  EXPECT_EQ(error_of([&] { eval_form_text("(princ 1 %h-x)"); }), "");
}

}  // namespace
