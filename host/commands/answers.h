// Answers to a command's requests: typed text and the items a program
// sends, read by the user-input parser the GET functions use
// (host/userinput.h), so that points, distances, angles and keywords are
// typed the same way at every prompt.  Points come in the user coordinate
// system and go to the commands in the world's.
#pragma once
#include <optional>
#include <string>

#include "host/commands/engine.h"

namespace fesk::cmd {

// The answer of typed text, or nullopt with the message that says why not
// (the request is asked again).  An answer of kind FirstPoint asks for a
// second point (second_point_answer) to measure a distance or an angle.
std::optional<Answer> typed_answer(const Request& request, const std::string& text, std::string& problem);
// The answer of an item a program sent (a string is read as typed).
std::optional<Answer> item_answer(const Request& request, const Item& item, std::string& problem);
// The distance or angle a request gets from two world points.
Answer second_point_answer(const Request& request, const dwg::Point& first, const dwg::Point& second);

// The keyword (of blank-separated keywords) text names, "" when none.
std::string keyword_of(const char* keywords, const std::string& text);
// A point typed, in world terms; nullopt when the text is no point.
std::optional<dwg::Point> typed_point(const std::string& text);
// The item as the command line shows it after the prompt.
std::string item_text(const Item& item);

}  // namespace fesk::cmd
