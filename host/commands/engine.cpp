// The command engine: the command running, its request, and the input
// items, typed lines and pauses that answer it.
#include "host/commands/engine.h"

#include <strings.h>

#include <cctype>

#include "host/commands/answers.h"
#include "host/commands/catalog.h"
#include "host/commands/context.h"
#include "host/commands/journal.h"
#include "host/commands/select.h"
#include "host/console.h"
#include "host/dwg/drawing.h"
#include "host/userinput.h"

namespace fesk::cmd {
namespace {

struct Entry {
  const char* name;
  CommandFn fn;
  bool journaled;  // its changes are a step of the undo journal
};

const Entry catalogue[] = {
    {"LINE", line_command, true},       {"PLINE", pline_command, true},     {"CIRCLE", circle_command, true},
    {"ARC", arc_command, true},         {"POINT", point_command, true},     {"TEXT", text_command, true},
    {"INSERT", insert_command, true},   {"-INSERT", insert_command, true},  {"ERASE", erase_command, true},
    {"MOVE", move_command, true},       {"COPY", copy_command, true},       {"ROTATE", rotate_command, true},
    {"SCALE", scale_command, true},     {"MIRROR", mirror_command, true},   {"OFFSET", offset_command, true},
    {"EXPLODE", explode_command, true}, {"LAYER", layer_command, true},     {"-LAYER", layer_command, true},
    {"UNDO", undo_command, false},      {"U", u_command, false},            {"SAVE", save_command, false},
    {"SAVEAS", saveas_command, false},  {"QUIT", quit_command, false},      {"ZOOM", zoom_command, false},
    {"REGEN", nothing_command, false},  {"REDRAW", nothing_command, false},
};

// A command's name without its "_" (the global name) and "." (the
// built-in one) prefixes, in capitals.
std::string bare_name(const std::string& name) {
  std::size_t b = 0;
  while (b < name.size() && (name[b] == '_' || name[b] == '.')) ++b;
  std::string s = name.substr(b);
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

const Entry* lookup(const std::string& name) {
  std::string bare = bare_name(name);
  for (const Entry& e : catalogue)
    if (bare == e.name) return &e;
  return nullptr;
}

struct Running {
  std::string name;
  bool journaled = true;
  bool typed = false;
  std::optional<Task> task;
};

std::optional<Running> running;
std::optional<Request> waiting;  // the question the command is suspended on
std::optional<Answer> given;     // its answer, for the command to take
std::uint64_t answers_given = 0;
std::coroutine_handle<> suspended;  // the innermost coroutine that asked
// A distance or angle typed as a first point: the request it answers,
// while the second point is asked for.
std::optional<Request> measuring;
dwg::Point first_point;

// While a command runs on, what it calls may reach a program (SAVE tells
// the applications): COMMAND calls from there are refused, not fed to the
// command that is running.
bool resuming = false;
struct Resuming {
  Resuming() { resuming = true; }
  ~Resuming() { resuming = false; }
};

bool echoing() { return integer_variable("CMDECHO", 1) != 0; }

bool last_failed = false;  // how the last command ended

void finished(bool ok) {
  last_failed = !ok;
  bool journaled = running->journaled;
  suspended = {};
  running.reset();
  waiting.reset();
  given.reset();
  measuring.reset();
  set_integer_variable("CMDACTIVE", 0);
  selection::reset();
  if (!journaled) return;
  if (ok) journal::commit_step();
  else journal::rollback_step();
}

// Runs the command to its next question or its end; false when it failed
// (its message given, its changes undone).
bool advance() {
  waiting.reset();
  try {
    Resuming guard;
    running->task->resume();
  } catch (const CommandFailed& f) {
    if (!f.message.empty()) say(f.message);
    finished(false);
    return false;
  } catch (const std::exception& e) {
    say(std::string("*Invalid* ") + e.what());
    finished(false);
    return false;
  }
  if (running->task->done()) finished(true);
  return true;
}

// Gives the command its answer and runs it on.
bool deliver(Answer a);

// Takes an answer: a first point of a distance or angle asks for the
// second, which gives the value.  False when the command failed or the
// value measured is refused (problem says why).
bool take(Answer a, std::string& problem) {
  if (a.kind == Answer::FirstPoint) {
    measuring = *waiting;
    first_point = a.point;
    Request second;
    second.prompt = "Specify second point: ";
    waiting = second;
    return true;
  }
  if (measuring) {
    Request original = std::move(*measuring);
    measuring.reset();
    waiting = original;
    a = second_point_answer(original, first_point, a.point);
    if (original.positive && a.real <= 0) {
      problem = "Value must be positive and nonzero.";
      return false;
    }
  }
  return deliver(std::move(a));
}

bool deliver(Answer a) {
  ++answers_given;
  given = std::move(a);
  return advance();
}

bool start(const std::string& name, bool typed) {
  const Entry* e = lookup(name);
  if (!e) return false;
  running = Running{e->name, e->journaled, typed, std::nullopt};
  set_integer_variable("CMDACTIVE", 1);
  if (e->journaled) journal::begin_step(e->name);
  running->task.emplace(e->fn());
  advance();
  return true;
}

void unknown(const std::string& name) {
  say("Unknown command \"" + bare_name(name) + "\".");
}

// The prompt of the question asked now.
std::string prompt_now() {
  if (!waiting) return "";
  if (waiting->kind == Request::Objects) return selection::prompt(*waiting);
  return waiting->prompt;
}

// One answer typed (or read at a pause): bad text is said and asked again.
void feed_typed(const std::string& text) {
  if (!running || !waiting) return;
  if (waiting->kind == Request::Objects) {
    std::optional<Answer> done = selection::typed(*waiting, text, true);
    if (done) deliver(std::move(*done));
    return;
  }
  std::string problem;
  std::optional<Answer> a = typed_answer(*waiting, text, problem);
  if (!a || (!take(std::move(*a), problem) && !problem.empty())) say(problem);
}

PromptEvaluator prompt_evaluator = nullptr;

// An expression typed at a prompt answers with its value; COMMAND calls
// it makes are refused, as they are while a command runs on.
void feed_expression(const std::string& expression) {
  std::string answer;
  bool ok;
  {
    Resuming guard;
    ok = prompt_evaluator(expression, answer);
  }
  if (ok) feed_typed(answer);
}

// The pieces of a line: every blank ends an answer as Enter does, except
// where the command asks for text, which takes the rest of the line, and
// where an AutoLISP expression starts, which takes the rest of the line
// too.  Answers what is left once the command has finished.
std::string feed_line(std::string line) {
  for (;;) {
    if (!running) return line;
    if (waiting && waiting->kind == Request::String) {
      feed_typed(line);
      return "";
    }
    if (prompt_evaluator && !line.empty() && line[0] == '(') {
      feed_expression(line);
      return "";
    }
    std::size_t blank = line.find_first_of(" \t");
    feed_typed(line.substr(0, blank));
    if (blank == std::string::npos) return "";
    line.erase(0, blank + 1);
  }
}

// The next line of answers: what a program's input left typed ahead,
// else a line of source.
LineRead next_line(InputSource& source, std::string& line) {
  line = take_type_ahead();
  if (!line.empty()) return LineRead::Line;
  console_fresh_line();
  return source.read_line(prompt_now(), line);
}

// Reads lines of source for the command running until it ends; false
// when the source ended or was cancelled (the command is then cancelled).
bool read_answers(InputSource& source, std::string& leftover) {
  leftover.clear();
  while (running) {
    std::string line;
    LineRead read = next_line(source, line);
    if (read != LineRead::Line) {
      cancel_active();
      return false;
    }
    leftover = feed_line(line);
  }
  return true;
}

// A pause: one answer from the user (a whole selection at "Select
// objects: "), read until the command has taken it.
Fed pause() {
  InputSource& source = current_input();
  std::uint64_t before = answers_given;
  while (running && answers_given == before) {
    std::string line;
    if (next_line(source, line) != LineRead::Line) {
      cancel_active();
      return Fed::Cancelled;
    }
    // A blank ends the answer; what follows it is typed ahead.
    std::size_t blank = waiting && waiting->kind == Request::String ? std::string::npos : line.find_first_of(" \t");
    if (blank != std::string::npos) type_ahead(line.substr(blank + 1));
    feed_typed(line.substr(0, blank));
  }
  return !running && last_failed ? Fed::BadInput : Fed::Taken;
}

Fed feed_one(const Item& item) {
  if (!running) {
    if (item.kind != Item::Text) return Fed::Rejected;
    if (item.text.empty()) return Fed::Taken;
    if (echoing()) say("Command: " + bare_name(item.text));
    if (!start(item.text, false)) {
      unknown(item.text);
      return Fed::UnknownCommand;
    }
    return Fed::Taken;
  }
  if (!waiting) return Fed::Rejected;
  if (item.kind == Item::Text && item.text == "\\") return pause();
  if (echoing()) {
    console_fresh_line();
    console_write(prompt_now() + item_text(item) + "\n");
  }
  if (waiting->kind == Request::Objects) {
    std::optional<Answer> done;
    if (!selection::item(*waiting, item, done, echoing())) {
      say("*Invalid selection*");
      cancel_active(true);
      return Fed::BadInput;
    }
    if (done && !deliver(std::move(*done))) return Fed::BadInput;
    return Fed::Taken;
  }
  std::string problem;
  std::optional<Answer> a = item_answer(*waiting, item, problem);
  if (a && take(std::move(*a), problem)) return Fed::Taken;
  if (!problem.empty()) say(problem);
  cancel_active(true);
  return Fed::BadInput;
}

}  // namespace

// ---- tasks and questions -----------------------------------------------------

Task& Task::operator=(Task&& o) noexcept {
  if (this != &o) {
    if (handle_) handle_.destroy();
    handle_ = o.handle_;
    o.handle_ = {};
  }
  return *this;
}

Task::~Task() {
  if (handle_) handle_.destroy();
}

void Task::resume() {
  if (done()) return;
  std::coroutine_handle<> inner = take_suspended();
  if (inner) inner.resume();
  else handle_.resume();
  if (handle_.done() && handle_.promise().error) std::rethrow_exception(handle_.promise().error);
}

void Ask::await_suspend(std::coroutine_handle<> h) noexcept {
  waiting = request;
  suspended = h;
}

std::coroutine_handle<> take_suspended() {
  std::coroutine_handle<> h = suspended;
  suspended = {};
  return h;
}

Answer Ask::await_resume() {
  Answer a = given ? std::move(*given) : Answer{};
  given.reset();
  return a;
}

// ---- the engine --------------------------------------------------------------

bool is_command(const std::string& name) { return lookup(name) != nullptr; }
bool showing_progress() { return !running || running->typed || echoing(); }
bool command_active() { return running.has_value(); }
std::string active_command() { return running ? running->name : ""; }

Fed feed(const std::vector<Item>& items) {
  if (resuming) return Fed::Rejected;
  // No items at all is the user's cancel.
  if (items.empty()) {
    if (running) cancel_active();
    return Fed::Taken;
  }
  for (const Item& item : items) {
    Fed f = feed_one(item);
    if (f != Fed::Taken) return f;
  }
  return Fed::Taken;
}

std::string run_typed(const std::string& name, const std::string& rest, InputSource& source) {
  if (running) cancel_active();
  if (!start(name, true)) {
    unknown(name);
    return rest;
  }
  std::string leftover = rest.empty() ? "" : feed_line(rest);
  if (running && !read_answers(source, leftover)) return "";
  return leftover;
}

std::string finish_from(InputSource& source) {
  std::string leftover;
  if (running) read_answers(source, leftover);
  return leftover;
}

void set_prompt_evaluator(PromptEvaluator evaluator) { prompt_evaluator = evaluator; }

void cancel_active(bool quietly) {
  if (!running) return;
  if (!quietly) say("*Cancel*");
  finished(false);
}

}  // namespace fesk::cmd
