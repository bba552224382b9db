// Wildcard patterns as AutoLISP and the drawing services match texts with
// them: "," separates alternatives, "~" first in one negates it, "*" any
// text, "?" any character, "#" a digit, "@" a letter, "." a character that
// is no letter or digit, "[...]" one of a set ("[~...]" none of it, "a-z"
// a range), "`" takes the next character as it is.
//
// Inside brackets every character stands for itself but a leading "~", a
// "-" between two characters and the closing "]"; a "]" first (or first
// after the "~") is taken as itself, and so is a "-" first or last.  A set
// left open runs to the end of the pattern.
#pragma once
#include <string_view>

namespace fesk {

// Whether text matches pattern.  fold_case: letters compare without case,
// as the names of a drawing do (selection filters, applications); WCMATCH
// compares them as they are.
bool wildcard_match(std::string_view text, std::string_view pattern, bool fold_case = true);

}  // namespace fesk
