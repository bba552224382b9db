// fesk's command engine: the built-in commands and the input they take.
//
// A command runs as a coroutine that asks for one answer at a time
// (co_await ask(request)); between answers it waits, so that a command
// started by one ads_command call takes its points from the next ones, or
// from lines typed at the command line.  The engine holds the one command
// running, turns each input item (from a program, a script or the
// terminal) into the answer of the request it waits on, and keeps the undo
// journal: a command that does not finish leaves the drawing as it was.
#pragma once
#include <coroutine>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "host/dwg/drawing.h"
#include "host/input.h"

namespace fesk::cmd {

using dwg::Point;
using dwg::RecordId;

// One input item a program sends.
struct Item {
  enum Kind { Text, Point2, Point3, Real, Integer, Entity, Selection, EntityPoint } kind = Text;
  std::string text;
  dwg::Point point;
  double real = 0;
  long integer = 0;
  std::int32_t name[2] = {0, 0};  // Entity, Selection, EntityPoint
};

// What a command asks for.
struct Request {
  enum Kind {
    Point,     // a point
    Distance,  // a number, or a point whose distance from base is taken
    Angle,     // an angle in degrees, or a point whose direction from base is taken
    Real,
    Integer,
    Word,      // a keyword or any single word
    String,    // text that may hold blanks
    Objects,   // "Select objects: " until Enter
    Entity,    // one object picked
  } kind = Point;
  std::string prompt;
  // Keywords in their full form, capitals marking the abbreviation.
  std::vector<std::string> keywords;
  bool none_ok = false;   // Enter is an answer
  bool any_word = false;  // Word: a word that is no keyword is an answer too
  bool positive = false;  // a number must be above zero
  bool signed_angle = false;  // Angle: a negative angle typed stays negative
  std::optional<dwg::Point> base;
};

struct Answer {
  // FirstPoint: the engine's own, a distance or angle typed as a point
  // with no base point, which asks for a second.
  enum Kind { None, Point, Real, Integer, Keyword, Text, Objects, Entity, FirstPoint } kind = None;
  dwg::Point point;
  double real = 0;
  long integer = 0;
  std::string text;  // Keyword: the keyword's full form
  std::vector<RecordId> objects;
  RecordId entity = dwg::NO_RECORD;

  bool is(const char* keyword) const;
};

// Where a command's coroutines stopped to ask: the innermost one, which
// the next answer resumes.
std::coroutine_handle<> take_suspended();

// A command's coroutine.
class Task {
 public:
  struct promise_type {
    std::exception_ptr error;
    Task get_return_object() { return Task(std::coroutine_handle<promise_type>::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { error = std::current_exception(); }
  };
  explicit Task(std::coroutine_handle<promise_type> h) : handle_(h) {}
  Task(Task&& o) noexcept : handle_(o.handle_) { o.handle_ = {}; }
  Task& operator=(Task&& o) noexcept;
  Task(const Task&) = delete;
  ~Task();

  bool done() const { return !handle_ || handle_.done(); }
  // Runs the command to its next question or its end; rethrows what the
  // command threw.
  void resume();

 private:
  std::coroutine_handle<promise_type> handle_;
};

// A part of a command that asks questions of its own and gives a value:
// co_await it from the command (or from another part).
template <class T>
class Part {
 public:
  struct promise_type {
    std::optional<T> value;
    std::exception_ptr error;
    std::coroutine_handle<> continuation;
    Part get_return_object() { return Part(std::coroutine_handle<promise_type>::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    struct Back {
      bool await_ready() noexcept { return false; }
      std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> h) noexcept {
        return h.promise().continuation;
      }
      void await_resume() noexcept {}
    };
    Back final_suspend() noexcept { return {}; }
    void return_value(T v) { value = std::move(v); }
    void unhandled_exception() { error = std::current_exception(); }
  };
  explicit Part(std::coroutine_handle<promise_type> h) : handle_(h) {}
  Part(Part&& o) noexcept : handle_(o.handle_) { o.handle_ = {}; }
  Part(const Part&) = delete;
  ~Part() {
    if (handle_) handle_.destroy();
  }

  bool await_ready() const noexcept { return false; }
  std::coroutine_handle<> await_suspend(std::coroutine_handle<> parent) noexcept {
    handle_.promise().continuation = parent;
    return handle_;
  }
  T await_resume() {
    if (handle_.promise().error) std::rethrow_exception(handle_.promise().error);
    return std::move(*handle_.promise().value);
  }

 private:
  std::coroutine_handle<promise_type> handle_;
};

// A command thrown out of: it gives the message (if any) and is cancelled.
struct CommandFailed {
  std::string message;
};

// The awaitable of a question; its answer is what co_await gives.
struct Ask {
  Request request;
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> h) noexcept;
  Answer await_resume();
};
inline Ask ask(Request request) { return Ask{std::move(request)}; }

// What the engine answers for an item sent by a program.
enum class Fed { Taken, BadInput, UnknownCommand, Cancelled, Rejected };

// A command's function: the coroutine run with the name it was called by.
using CommandFn = Task (*)();

// ---- the engine --------------------------------------------------------------

// Whether name (after its prefixes) is a built-in command.
bool is_command(const std::string& name);
// Whether a command is running (waiting for its next answer).
bool command_active();
// The name of the command running, "" when none.
std::string active_command();

// Items of one ads_command call, in order.
Fed feed(const std::vector<Item>& items);
// Runs a command typed at the command line: its answers are the rest of
// the line (blanks end answers, as Enter does), then lines of source.
// Answers the text left on the last line once the command has ended.
std::string run_typed(const std::string& name, const std::string& rest, InputSource& source);
// A command left waiting by a program takes the rest of its answers from
// source; the end of source cancels it.  Answers the text left over.
std::string finish_from(InputSource& source);
// An AutoLISP expression typed at a command's prompt is evaluated by the
// command line's evaluator, which gives its value as the text of the
// answer; false when it failed (its errors are shown).  Until one is set,
// such a line is answered as typed.
using PromptEvaluator = bool (*)(const std::string& expression, std::string& answer);
void set_prompt_evaluator(PromptEvaluator evaluator);

// Cancels the command running, its changes undone.
void cancel_active(bool quietly = false);

// Whether what the command running tells along the way is shown: it was
// typed, or a program runs it with CMDECHO on.
bool showing_progress();

}  // namespace fesk::cmd
