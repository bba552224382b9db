// Object selection inside commands, at "Select objects: ": entities and
// selection sets a program sends, entity points, points picking the
// entity there (a point on nothing starts a window, whose opposite corner
// to the right selects inside it, to the left what crosses it), "L" the
// last entity, "P" the previous selection, "ALL" (model space, frozen
// layers left out), "W" and "C" windows, "R" and "A" to remove and add
// again, and Enter to end.  The selection made becomes the previous one.
#pragma once
#include <optional>
#include <string>

#include "host/commands/engine.h"

namespace fesk::cmd::selection {

// Forgets the selection being made.
void reset();
// The prompt at this stage of the selection.
std::string prompt(const Request& request);
// Typed text; the answer once Enter ends the selection.  Says what was
// found when show.
std::optional<Answer> typed(const Request& request, const std::string& text, bool show);
// An item of a program; false when it is no selection input.
bool item(const Request& request, const Item& item, std::optional<Answer>& done, bool show);

}  // namespace fesk::cmd::selection
