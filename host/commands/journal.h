// The undo journal of the command engine.
//
// A command's changes are kept as a step: the records it changed, as they
// were before (saved the first time the command touches them), and the
// number of records before it, since every record made after that belongs
// to it.  Undoing a step erases the entities it made and puts back what it
// changed, so it costs what the command touched, not what the drawing
// holds.  Changes the journal cannot take back record by record (new
// table entries: a new layer) keep a copy of the whole drawing instead,
// taken once by the step before the change; only LAYER and the making of
// an entity on a layer that is missing need it.
//
// Steps gather in groups: what one entry of the command line did (a
// command typed, or an expression whose program sent several commands),
// which UNDO and U take back as one; entities a program made there with
// entmake belong to the group too (changes it made with entmod are not
// kept).  Marks (UNDO Mark) stand between groups.
#pragma once
#include <string>

#include "host/dwg/drawing.h"

namespace fesk::cmd::journal {

// ---- the step of the command running -----------------------------------------

// name: the command's, told when its group is taken back.
void begin_step(const std::string& name);
// The command has finished: its step joins the open group.
void commit_step();
// The command did not finish: its changes are undone.
void rollback_step();
// Before the command changes the record (or erases it): keeps it as it is.
void touch(dwg::RecordId id);
// Before a change touch cannot take back: keeps the whole drawing.
void keep_whole();
// Keeps a system variable's value to set back.
void keep_variable(const std::string& name);

// ---- groups --------------------------------------------------------------

// While it lives, the steps committed belong to one group (an entry of the
// command line).  Scopes nest: the outermost one makes the group.
class GroupScope {
 public:
  GroupScope();
  ~GroupScope();
  GroupScope(const GroupScope&) = delete;
  GroupScope& operator=(const GroupScope&) = delete;
};

// Closes the group being gathered, so that UNDO sees it (not while a
// group that UNDO BEgin opened is open).
void close_group();
// UNDO BEgin and End: what comes between them, over as many entries as it
// takes, is one group.
void begin_user_group();
void end_user_group();

// Takes back the last group; false when there is none.  names gets the
// names of its commands ("GROUP" for changes made without one).
bool undo_group(std::string* names = nullptr);
// Takes back up to n groups; how many it took back.
int undo_groups(int n);
void mark();
// Takes back the groups to the last mark (which goes); false when there
// was no mark (everything was taken back).
bool back_to_mark();
// The groups that can be taken back.
std::size_t groups_held();
// Forgets every group (a drawing replaced).
void clear();

}  // namespace fesk::cmd::journal
