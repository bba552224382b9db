// fesk's command line.
#include "host/cmdline.h"

#include "host/apps.h"
#include "host/commands/engine.h"
#include "host/commands/journal.h"
#include "host/console.h"
#include "host/drawcmds.h"
#include "host/hostapi.h"
#include "host/library.h"
#include "host/userinput.h"

namespace fesk {
namespace {

constexpr const char* COMMAND_PROMPT = "Command: ";

std::string trim_left(const std::string& s) {
  std::size_t b = s.find_first_not_of(" \t");
  return b == std::string::npos ? "" : s.substr(b);
}

std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// The value of an expression typed at a command's prompt as the text of
// an answer: a list of numbers as a point ("1.0,2.0,0.0"), a string
// without its quotes, nil as Enter.
std::string answer_text(const std::string& value) {
  if (value == "nil") return "";
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') return value.substr(1, value.size() - 2);
  if (value.size() >= 2 && value.front() == '(' && value.back() == ')') {
    std::string inner = value.substr(1, value.size() - 2), point;
    for (char c : inner) point += c == ' ' ? ',' : c;
    return point;
  }
  return value;
}

bool evaluate_at_prompt(const std::string& expression, std::string& answer) {
  LibraryAnswer a = call_library("fesk-eval", {expression});
  if (a.status == LibraryAnswer::Incomplete) {
    // The expression must be whole on its line.
    console_error("; error: " + a.errors + "\n");
    return false;
  }
  console_error(a.errors);
  if (a.status != LibraryAnswer::Done) return false;
  answer = answer_text(a.text);
  return true;
}

}  // namespace

bool CommandLine::ended() const { return application_exited(); }

void CommandLine::run(InputSource& source, bool stop_on_interrupt) {
  std::string line;
  while (!ended()) {
    console_fresh_line();
    LineRead read = source.read_line(COMMAND_PROMPT, line);
    if (read == LineRead::End) break;
    if (read == LineRead::Cancelled) {
      console_write("*Cancel*\n");
      continue;
    }
    int interrupts = interrupt_count();
    run_entry(line, source);
    if (stop_on_interrupt && interrupt_count() != interrupts) {
      console_fresh_line();
      console_write("*Cancel*\n");
      status_ = 1;
      break;
    }
  }
}

// Each entry is one group of the undo journal.
void CommandLine::run_entry(const std::string& line, InputSource& source) {
  std::string rest;
  {
    cmd::journal::GroupScope group;
    rest = one_entry(line, source);
  }
  if (!rest.empty() && !ended()) run_entry(rest, source);
}

std::string CommandLine::one_entry(const std::string& line, InputSource& source) {
  std::string entry = trim_left(line);
  if (entry.empty()) return "";
  // What an answer left on its line (a blank ends a GET function's answer)
  // is the next entry, not an answer to a later question.
  if (entry[0] == '(') {
    expression(entry, &source);
    return take_type_ahead();
  }
  if (entry[0] == '!') {
    expression(entry.substr(1), &source);
    return take_type_ahead();
  }
  // A blank ends a command's name, as it does in a script; what follows is
  // the next entry, or the answers of a built-in command.
  std::size_t end = entry.find_first_of(" \t");
  std::string name = entry.substr(0, end);
  std::string rest = end == std::string::npos ? "" : entry.substr(end + 1);
  // SAVE and SAVEAS alone read their file name themselves; with answers
  // on the line they run as the other built-in commands do.
  if (rest.empty() && run_builtin_command(name)) return rest;
  cmd::set_prompt_evaluator(evaluate_at_prompt);
  if (cmd::is_command(name)) return cmd::run_typed(name, rest, source);
  // An application's command reads the rest of the line first (a blank
  // after the name is an Enter); a name alone on its line leaves the
  // answers to the lines after it.
  if (end != std::string::npos) type_ahead(rest);
  command(name, source);
  return take_type_ahead();
}

// A command a program left waiting goes on with the user's input, unless
// the program failed, which cancels it.
std::string CommandLine::finish_command(const LibraryAnswer& answer, InputSource& source) {
  if (!cmd::command_active() || ended()) return "";
  if (answer.status == LibraryAnswer::Failed) {
    cmd::cancel_active();
    return "";
  }
  cmd::set_prompt_evaluator(evaluate_at_prompt);
  return cmd::finish_from(source);
}

void CommandLine::expression(std::string text, InputSource* source) {
  for (;;) {
    LibraryAnswer answer = call_library("fesk-eval", {text});
    if (answer.status != LibraryAnswer::Incomplete) {
      show(answer, source == nullptr);
      std::string rest = finish_command(answer, source ? *source : current_input());
      if (!rest.empty() && source && !ended()) run_entry(rest, *source);
      return;
    }
    std::string line;
    console_fresh_line();
    LineRead read = source ? source->read_line(answer.text, line) : LineRead::End;
    if (read == LineRead::Cancelled) {
      console_write("*Cancel*\n");
      return;
    }
    if (read == LineRead::End) {
      // The input ended inside the expression: the reader's own error.
      answer.status = LibraryAnswer::Failed;
      answer.errors = "; error: " + answer.errors + "\n";
      return show(answer, false);
    }
    text += "\n" + line;
  }
}

void CommandLine::command(const std::string& name, InputSource& source) {
  LibraryAnswer answer = call_library("fesk-command", {name});
  if (answer.status == LibraryAnswer::NoCommand) {
    if (run_external_command(name)) return;  // declared to the host alone
    console_write("Unknown command \"" + upper(name) + "\".\n");
    return;
  }
  show(answer, false);
  std::string rest = finish_command(answer, source);
  if (!rest.empty() && !ended()) run_entry(rest, source);
}

void CommandLine::evaluate(const std::string& text, bool kernel) {
  cmd::journal::GroupScope group;
  if (kernel) {
    show(call_library("fesk-eval-kernel", {text}), true);
    return;
  }
  expression(text, nullptr);
}

void CommandLine::load(const std::string& file) {
  cmd::journal::GroupScope group;
  LibraryAnswer answer = call_library("fesk-load", {file});
  show(answer, false);
  finish_command(answer, current_input());
}

void CommandLine::run_script(const std::string& path) {
  ScriptInput script(path);
  if (!script.ok()) {
    console_error("fesk: " + script.problem() + "\n");
    status_ = 1;
    return;
  }
  InputScope scope(script);
  run(script, true);
}

// A value shows on a line of its own, after what the program wrote; the
// value of -e and -x shows even when it prints as nothing, so that it is
// the last line of the output.
void CommandLine::show(const LibraryAnswer& answer, bool value_line) {
  if (answer.status == LibraryAnswer::Done && (value_line || !answer.text.empty())) {
    console_fresh_line();
    console_write(answer.text + "\n");
  }
  console_error(answer.errors);
  if (answer.status == LibraryAnswer::Failed || answer.status == LibraryAnswer::Incomplete) status_ = 1;
}

}  // namespace fesk
