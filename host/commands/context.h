// What commands share: the system variables they read and set, the making
// and changing of entities through the undo journal with the current
// properties, and the text screen.
#pragma once
#include <string>
#include <vector>

#include "host/dwg/entities.h"

namespace fesk::cmd {

using Groups = std::vector<dwg::Group>;

// ---- system variables --------------------------------------------------------
//
// Read and set through the host's variable table (host/sysvars.h);
// fallback when the table has no such variable.
std::string string_variable(const std::string& name, const std::string& fallback);
double real_variable(const std::string& name, double fallback);
int integer_variable(const std::string& name, int fallback);
// The host's own settings (read-only variables too); false when refused.
bool set_string_variable(const std::string& name, const std::string& value);
bool set_real_variable(const std::string& name, double value);
bool set_integer_variable(const std::string& name, int value);

// The last point given to a command (LASTPOINT), the base of "@".
dwg::Point last_point();
void set_last_point(const dwg::Point& p);

// ---- entities ----------------------------------------------------------------

// A new entity in model space from groups (0 . TYPE) first; the current
// layer, colour, linetype and thickness are added where the groups have
// none.  Throws dwg::EditError (the command then fails).
dwg::RecordId make(Groups groups);
// A new entity exactly as the groups say (a copy of another).
dwg::RecordId make_as_given(Groups groups);
// The groups of an entity without its handle, owner and reactors, with
// (0 . TYPE) first: what make_as_given takes for a copy.
Groups entity_groups(dwg::RecordId id);
// Replaces an entity's groups (as entity_groups gives them).
void change(dwg::RecordId id, const Groups& groups);
void erase(dwg::RecordId id);
// A copy of a main entity with its sub-entities; the new main entity.
dwg::RecordId copy_entity(dwg::RecordId id);

// The value of a group, if present.
const dwg::Group* find(const Groups& groups, int code);
double real_of(const Groups& groups, int code, double fallback);
dwg::Point point_of(const Groups& groups, int code);

// ---- text screen -------------------------------------------------------------

// A message of a command on a line of its own.
void say(const std::string& text);
// What a command tells along the way ("Current line-width is ..."): shown
// when the command is typed, or run by a program with CMDECHO on.
void note(const std::string& text);
// A number as commands show it (4 decimals, as the drawing's units
// would).
std::string number_text(double value);
std::string point_text(const dwg::Point& p, bool with_z);

}  // namespace fesk::cmd
