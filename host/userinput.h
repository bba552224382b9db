// Asking the user for a value: a point, a corner, a distance, an angle, an
// integer, a real, a string or a keyword, with INITGET's bits and keywords.
//
// The GET functions the module calls and the prompts of fesk's commands
// share this one parser and its messages.  An answer is either parsed from
// a text (a line typed, a line of a script, a string a program sent with
// COMMAND) or a typed value (a point or a number a program sent), or asked
// of the user on the current input (host/input.h), re-prompting until the
// answer is valid, the user presses Enter where that is allowed, cancels,
// or the input ends.
//
// Points are in the current user coordinate system (UCS), as typed and as
// answered; angles are in radians.  Texts typed:
//   point     "x,y", "x,y,z", "@dx,dy[,dz]" (from LASTPOINT), "@dist<angle"
//             (from LASTPOINT), "dist<angle" (from the origin), "@" (LASTPOINT
//             itself); a 2D point gets ELEVATION as its Z; the angle is
//             read as an angle typed (below); with LIMCHECK on, a point
//             outside LIMMIN and LIMMAX is refused unless INPUT_NO_LIMITS
//   distance  a number in the current units, or a point: the distance from
//             the base point to it (with no base point, the first of two
//             points: the second is asked for)
//   angle     an angle in the current units, measured from ANGBASE in the
//             direction ANGDIR gives, or a point (as for a distance); the
//             answer is counterclockwise from ANGBASE (Angle) or from the
//             X axis (Orientation)
//   integer   a whole number of 32 bits; real: a number
//   keyword   one of the keywords, by any prefix that holds its capital
//             letters, or by those letters alone ("eXit": "x", "ex",
//             "exit"); "LTYPE,LT" names the abbreviation after a comma.
//             With the local and global forms ("Yes No _Y N") the user types
//             the local names (or a global one after "_") and the program
//             gets the global name.
// A keyword is tried after the kind's own value; with INPUT_ARBITRARY any
// other text is answered as the keyword.
#pragma once
#include <string>

#include "zizezo/ads.h"

namespace fesk {

// The answer code of Enter where an empty answer is allowed.
constexpr int RTNONE = 5000;

// INITGET's bits.
enum InputBit : int {
  INPUT_NO_NULL = 1,        // Enter re-prompts
  INPUT_NO_ZERO = 2,        // numbers and distances
  INPUT_NO_NEGATIVE = 4,    // numbers and distances
  INPUT_NO_LIMITS = 8,      // points are not held to the limits when LIMCHECK is on
  INPUT_3D = 16,            // accepted: points are always answered with three coordinates
  INPUT_DASHED = 32,        // accepted: there is no rubber band to draw
  INPUT_FLAT_DISTANCE = 64, // a distance between two points ignores their Z
  INPUT_ARBITRARY = 128,    // any text is answered as a keyword
};

enum class InputKind { Point, Corner, Distance, Angle, Orientation, Integer, Real, String, Keyword };

struct InputRequest {
  InputKind kind = InputKind::Point;
  std::string prompt;         // shown as given; empty: the kind's default prompt
  int bits = 0;               // InputBit
  std::string keywords;       // as INITGET takes them
  bool has_base = false;      // base point (Corner needs one)
  double base[3] = {0, 0, 0};
  bool allow_spaces = false;  // String: a space does not end the answer
};

struct InputAnswer {
  // RTNORM: the value below; RTKWORD: the keyword in text (its global
  // name, or the text typed under INPUT_ARBITRARY); RTNONE: Enter; RTCAN:
  // cancelled (Ctrl-C) or the input ended.
  int status = RTNONE;
  double point[3] = {0, 0, 0};  // Point, Corner
  double real = 0;              // Distance, Angle, Orientation, Real
  int integer = 0;              // Integer
  std::string text;             // String
};

// What parsing one answer gave.
enum class Parsed {
  Answer,       // answer is set (its status RTNORM, RTKWORD or RTNONE)
  Invalid,      // message says why; the user is asked again
  SecondPoint,  // Distance, Angle, Orientation without a base point: a point
                // was given, in answer.point; finish with measure_between
};

// The default prompt of a kind ("Enter an integer: ", "Specify a point: ").
std::string default_prompt(InputKind kind);

// One answer from a text, as a whole (a space in it is part of it).  Enter
// (the empty text) answers RTNONE, or is Invalid with an empty message
// under INPUT_NO_NULL.  Points typed update nothing: LASTPOINT changes
// when an answer is accepted (accept_answer).
Parsed parse_input(const InputRequest& request, const std::string& text, InputAnswer& answer,
                   std::string& message);
// One answer from a typed value: a POINT or 3DPOINT record for a point, a
// distance or an angle (measured from the base point), a number (REAL,
// SHORT, LONG, ANG, ORINT) for the numeric kinds, a STR record parsed as
// text.
Parsed parse_input_value(const InputRequest& request, const resbuf& value, InputAnswer& answer,
                         std::string& message);
// The distance or angle that two points give for a request.
void measure_between(const InputRequest& request, const double* first, const double* second,
                     InputAnswer& answer);
// INITGET's zero and negative checks of a distance measured between two
// points; false with the message when it fails them.
bool distance_allowed(const InputRequest& request, double distance, std::string& message);
// An answer taken: a point answered becomes LASTPOINT.
void accept_answer(const InputRequest& request, const InputAnswer& answer);

// Asks the user on the current input until an answer is given: the prompt
// shown, an invalid answer's message on a line of its own and the prompt
// again.  A space ends an answer as Enter does, except for a String that
// allows spaces: the rest of the line is the next answer.  The end of the
// input writes `fesk: no more input at the prompt "PROMPT"` on standard error
// and answers RTCAN, as Ctrl-C does.  The answer is accepted
// (accept_answer).
InputAnswer ask_input(const InputRequest& request);

// Text typed ahead of the prompts: read as the next answers before the
// next line of the input.  A command whose name a blank ended gives the
// rest of its line here; ask_input keeps here what a space left.
void type_ahead(const std::string& text);
// Takes what is typed ahead and not yet read ("" when nothing is).
std::string take_type_ahead();

// The keyword of the last answer asked for, as ads_getinput gives it; ""
// when that answer was no keyword.
const std::string& last_input_text();

// A request of a kind with INITGET's bits and keywords, which apply to the
// next input call only and are used up by this one (the picks take them).
InputRequest initget_request(InputKind kind, const char* prompt);

}  // namespace fesk
