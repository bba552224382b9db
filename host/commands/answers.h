// Answers to a command's requests: typed text parsed, and items a program
// sends taken as they are.
//
// A point is typed as "x,y" or "x,y,z" (the current elevation is its Z),
// "@dx,dy[,dz]" relative to the last point, "@dist<angle" or "dist<angle"
// in polar form, or "@" for the last point itself.  A keyword is answered
// by its full name, by its capital letters or any longer start of it, in
// any case, with or without the "_" of the global form.
#pragma once
#include <optional>
#include <string>

#include "host/commands/engine.h"

namespace fesk::cmd {

// The answer of typed text, or nullopt with the message that says why not
// (the request is asked again).
std::optional<Answer> typed_answer(const Request& request, const std::string& text, std::string& problem);
// The answer of an item a program sent (a string is parsed as typed).
std::optional<Answer> item_answer(const Request& request, const Item& item, std::string& problem);
// The keyword text stands for, "" when none.
std::string keyword_of(const std::vector<std::string>& keywords, const std::string& text);
// The item as the command line shows it after the prompt.
std::string item_text(const Item& item);

// Parses the point syntax above; nullopt when the text is no point.
std::optional<dwg::Point> parse_point(const std::string& text);
std::optional<double> parse_number(const std::string& text);
// An angle typed in the drawing's angle units: radians.
std::optional<double> parse_angle(const std::string& text);

}  // namespace fesk::cmd
