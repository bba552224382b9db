// The plain text of the text entities: TEXT's %% control codes and
// MTEXT's formatting codes taken out, MTEXT split into its lines.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace picture {

// TEXT: %%d degree sign, %%p plus-minus, %%c diameter sign, %%% percent,
// %%NNN the character of that code; %%o and %%u (over- and underline
// switches) dropped.
std::string plain_text(std::string_view text);

// MTEXT: the lines of its text, paragraph breaks (\P) and line breaks
// split; \~ a space; \\, \{, \} the character; a stacked fraction
// \Sa^b; as a/b; the codes that take a value up to ';' (\A \C \f \F \H
// \Q \T \W \p), the switches (\L \l \O \o \K \k) and the braces of groups
// dropped.
std::vector<std::string> mtext_lines(std::string_view text);

}  // namespace picture
