// fesk's registry of applications and their external functions, and the
// invocation of an external function by name.
//
// An application declares its external functions with ads_defun (a name
// and a code of its own choosing) and withdraws them with ads_undef; fesk
// keeps the code of each name (compared without regard to case).  fesk
// runs one application, the module it started, so every name is that
// one's.  The registry lives as long as fesk.
#pragma once
#include <string>

struct resbuf;

namespace fesk {

// The module entry point through which invocations are delivered
// (acrxEntryPoint of the loaded module); set once the module is loaded.
using EntryPoint = int (*)(int message, void* packet);
void set_entry_point(EntryPoint entry, void* packet);

// What one invocation gave back.
struct ExternalAnswer {
  // False when no application has declared the name: nothing was called.
  bool found = false;
  // True when the function answered with one of the ads_ret... functions;
  // chain is then that answer as a result-buffer chain (nullptr for
  // ads_retvoid, which answers with no value): one record for a value, or
  // LB, the records of the elements and LE for a list.  The chain is the caller's:
  // release it with ads_relrb.
  bool answered = false;
  resbuf* chain = nullptr;
  // The text the function reported with ads_fail, if it did.
  std::string failure;
};

// Invokes the external function declared under name: looks the name up,
// sets the code ads_getfuncode answers, makes args (nullptr for none; still
// the caller's, not released here) the chain ads_getargs answers, delivers
// message 5 (kInvkSubrMsg) to the module's entry point and collects the
// answer the function gave.  Invocations may nest (an external function
// may invoke another through a host call); each sees its own code and
// arguments.
ExternalAnswer invoke_external(const std::string& name, resbuf* args);

// Delivers a host message (kSaveMsg, ...) to the module's entry point,
// unless the application has ended itself or no module is loaded.
void deliver_message(int message);

// Whether an application has declared the name, and its code (-1 if not).
int external_code(const std::string& name);

// The command line's way to an application's command: runs the external
// function "C:" + name when one is declared (its answer, if any, is not
// shown, as a command's is not) and answers whether one was.
bool run_external_command(const std::string& name);

// For ads_fail: keeps the text as the failure of the invocation under way,
// if one is.
void record_failure(const char* text);

}  // namespace fesk
