// The GET functions and INITGET: answers typed by the user or read from a
// script, asked through ask_input, and the raw input of GRREAD.
#include "host/userinput.h"

#include <cstring>

#include "host/console.h"
#include "host/input.h"
#include "host/inputvars.h"

namespace fesk {
namespace {

constexpr std::size_t ANSWER_SIZE = 512;

// What is left of a line after a space ended an answer: the next answer.
std::string pending;
bool has_pending = false;

// The last interactive answer: whether it was a keyword, and its text.
bool keyword_answered = false;
std::string keyword_text;

// INITGET's settings, for the next input call only.
int initget_bits = 0;
std::string initget_keywords;

// Shows what comes before the prompt's last line, so that the source
// shows (and the line editor edits) a line of its own.
std::string prompt_line(const std::string& prompt) {
  std::size_t nl = prompt.rfind('\n');
  if (nl == std::string::npos) return prompt;
  console_write(prompt.substr(0, nl + 1));
  return prompt.substr(nl + 1);
}

// The prompt as an error message names it: without its line ends.
std::string prompt_name(const std::string& prompt) {
  std::string name;
  for (char c : prompt)
    if (c != '\n' && c != '\r') name += c;
  return name;
}

// The next answer's text: what a space left of the last line, or the next
// line of the current input; a space ends it unless spaces are allowed.
LineRead next_text(const std::string& prompt, bool allow_spaces, std::string& text) {
  std::string shown = prompt_line(prompt);
  if (has_pending) {
    has_pending = false;
    text = pending;
    console_write(shown + text + "\n");
  } else {
    LineRead read = current_input().read_line(shown, text);
    if (read != LineRead::Line) return read;
  }
  if (!allow_spaces) {
    std::size_t space = text.find(' ');
    if (space != std::string::npos) {
      pending = text.substr(space + 1);
      has_pending = !pending.empty();
      text.resize(space);
    }
  }
  return LineRead::Line;
}

InputAnswer cancelled() {
  InputAnswer a;
  a.status = RTCAN;
  return a;
}

// The input ended or was given up: the request is cancelled.
InputAnswer not_answered(LineRead read, const std::string& prompt) {
  if (read == LineRead::End) console_error("fesk: no more input at the prompt \"" + prompt_name(prompt) + "\"\n");
  else console_write("*Cancel*\n");
  return cancelled();
}

// A request with INITGET's settings, which go with it.
InputRequest request_of(InputKind kind, const char* prompt, const double* base) {
  InputRequest r;
  r.kind = kind;
  if (prompt) r.prompt = prompt;
  r.bits = initget_bits;
  r.keywords = initget_keywords;
  initget_bits = 0;
  initget_keywords.clear();
  if (base) {
    r.has_base = true;
    for (int i = 0; i < 3; ++i) r.base[i] = base[i];
  }
  return r;
}

int answer_text(const std::string& text, char* result) {
  if (text.size() >= ANSWER_SIZE) return RTERROR;
  std::memcpy(result, text.c_str(), text.size() + 1);
  return RTNORM;
}

// Asks for a point, distance or angle with the program's base point.
int ask_point_kind(InputKind kind, const double* base, const char* prompt, double* result, bool point) {
  InputAnswer a = ask_input(request_of(kind, prompt, base));
  if (a.status == RTNORM) {
    if (point)
      for (int i = 0; i < 3; ++i) result[i] = a.point[i];
    else
      *result = a.real;
  }
  return a.status;
}

}  // namespace

InputAnswer ask_input(const InputRequest& request) {
  std::string prompt = request.prompt.empty() ? default_prompt(request.kind) : request.prompt;
  bool spaces = request.kind == InputKind::String && request.allow_spaces;
  keyword_answered = false;
  keyword_text.clear();
  for (;;) {
    std::string text, message;
    LineRead read = next_text(prompt, spaces, text);
    if (read != LineRead::Line) return not_answered(read, prompt);
    InputAnswer answer;
    Parsed parsed = parse_input(request, text, answer, message);
    if (parsed == Parsed::SecondPoint) {
      InputRequest second;
      second.kind = InputKind::Point;
      second.prompt = "Specify second point: ";
      second.bits = (request.bits & INPUT_NO_LIMITS) | INPUT_NO_NULL;
      double first[3] = {answer.point[0], answer.point[1], answer.point[2]};
      InputAnswer other = ask_input(second);
      if (other.status != RTNORM) return other;
      measure_between(request, first, other.point, answer);
      parsed = distance_allowed(request, answer.real, message) ? Parsed::Answer : Parsed::Invalid;
    }
    if (parsed == Parsed::Invalid) {
      if (!message.empty()) {
        console_fresh_line();
        console_write(message + "\n");
      }
      continue;
    }
    if (answer.status == RTKWORD) {
      keyword_answered = true;
      keyword_text = answer.text;
    }
    accept_answer(request, answer);
    return answer;
  }
}

const std::string& last_input_text() { return keyword_text; }

void type_ahead(const std::string& text) {
  pending = has_pending ? text + " " + pending : text;
  has_pending = true;
}

std::string take_type_ahead() {
  std::string text = has_pending ? pending : "";
  pending.clear();
  has_pending = false;
  return text;
}

// Reads the next line for GRREAD: a point ("x,y") is a pick, any other
// text a key: its first character, or Enter for an empty line.
int read_raw_input(int* kind, resbuf* result) {
  std::string text;
  LineRead read = next_text("", true, text);
  if (read != LineRead::Line) {
    if (read == LineRead::End) console_error("fesk: no more input for GRREAD\n");
    return RTCAN;
  }
  InputRequest pick;
  pick.kind = InputKind::Point;
  pick.bits = INPUT_NO_LIMITS;
  InputAnswer a;
  std::string message;
  if (text.find(',') != std::string::npos && parse_input(pick, text, a, message) == Parsed::Answer &&
      a.status == RTNORM) {
    *kind = 3;
    result->type = RT_3DPOINT;
    for (int i = 0; i < 3; ++i) result->value.point[i] = a.point[i];
    return RTNORM;
  }
  *kind = 2;
  result->type = RT_SHORT;
  result->value.short_int = text.empty() ? 13 : static_cast<unsigned char>(text[0]);
  return RTNORM;
}

InputRequest initget_request(InputKind kind, const char* prompt) { return request_of(kind, prompt, nullptr); }

}  // namespace fesk

extern "C" {

OXA_EXPORT int ads_initget(int bits, const char* keywords) {
  fesk::initget_bits = bits;
  fesk::initget_keywords = keywords ? keywords : "";
  return RTNORM;
}

OXA_EXPORT int ads_getint(const char* prompt, int* result) {
  fesk::InputAnswer a = fesk::ask_input(fesk::request_of(fesk::InputKind::Integer, prompt, nullptr));
  if (a.status == RTNORM) *result = a.integer;
  return a.status;
}

OXA_EXPORT int ads_getreal(const char* prompt, double* result) {
  fesk::InputAnswer a = fesk::ask_input(fesk::request_of(fesk::InputKind::Real, prompt, nullptr));
  if (a.status == RTNORM) *result = a.real;
  return a.status;
}

// INITGET does not apply to a string, but is used up by it.
OXA_EXPORT int ads_getstring(int allow_spaces, const char* prompt, char* result) {
  fesk::InputRequest r = fesk::request_of(fesk::InputKind::String, prompt, nullptr);
  r.bits = 0;
  r.keywords.clear();
  r.allow_spaces = allow_spaces != 0;
  fesk::InputAnswer a = fesk::ask_input(r);
  return a.status == RTNORM ? fesk::answer_text(a.text, result) : a.status;
}

// A keyword answers RTNORM here, with its global name.
OXA_EXPORT int ads_getkword(const char* prompt, char* result) {
  fesk::InputAnswer a = fesk::ask_input(fesk::request_of(fesk::InputKind::Keyword, prompt, nullptr));
  if (a.status == RTKWORD) return fesk::answer_text(a.text, result);
  return a.status;
}

OXA_EXPORT int ads_getpoint(const double* base, const char* prompt, double* result) {
  return fesk::ask_point_kind(fesk::InputKind::Point, base, prompt, result, true);
}

OXA_EXPORT int ads_getcorner(const double* base, const char* prompt, double* result) {
  if (!base) return RTERROR;
  return fesk::ask_point_kind(fesk::InputKind::Corner, base, prompt, result, true);
}

OXA_EXPORT int ads_getdist(const double* base, const char* prompt, double* result) {
  return fesk::ask_point_kind(fesk::InputKind::Distance, base, prompt, result, false);
}

OXA_EXPORT int ads_getangle(const double* base, const char* prompt, double* result) {
  return fesk::ask_point_kind(fesk::InputKind::Angle, base, prompt, result, false);
}

OXA_EXPORT int ads_getorient(const double* base, const char* prompt, double* result) {
  return fesk::ask_point_kind(fesk::InputKind::Orientation, base, prompt, result, false);
}

// fesk has no menus: a menu command is accepted and does nothing.
OXA_EXPORT int ads_menucmd(const char*) { return RTNORM; }

// fesk has no pointer to track: every call waits for a line of input.
OXA_EXPORT int ads_grread(int, int* kind, resbuf* result) {
  if (!kind || !result) return RTERROR;
  return fesk::read_raw_input(kind, result);
}

// The keyword typed at the last interactive call, when it answered one.
OXA_EXPORT int ads_getinput(char* buffer) {
  buffer[0] = '\0';
  if (!fesk::keyword_answered) return RTERROR;
  return fesk::answer_text(fesk::keyword_text, buffer);
}

}  // extern "C"
