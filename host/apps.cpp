// The registry of external functions and their invocation: the functions
// the module calls to declare its external functions and to answer an
// invocation, and fesk's side that delivers one.
#include "host/apps.h"

#include <strings.h>

#include <string>
#include <utility>
#include <vector>

#include "host/answer.h"
#include "host/hostapi.h"
#include "host/resbuf.h"
#include "zizezo/ads.h"

namespace fesk {
namespace {

struct External {
  std::string name;
  int code;
};

std::vector<External> externals;

EntryPoint entry_point = nullptr;
void* entry_packet = nullptr;

// The invocation being delivered: its arguments and the answer given so
// far.  Nested invocations save and restore it.
struct Invocation {
  resbuf* args = nullptr;
  Answer answer;
  std::string failure;
};
Invocation* current = nullptr;

External* find_external(const std::string& name) {
  for (External& e : externals)
    if (strcasecmp(e.name.c_str(), name.c_str()) == 0) return &e;
  return nullptr;
}

// Answers of a function that is not being invoked go nowhere.
int give(Answer answer) {
  if (!current) return RTERROR;
  current->answer = std::move(answer);
  return RTNORM;
}

}  // namespace

void set_entry_point(EntryPoint entry, void* packet) {
  entry_point = entry;
  entry_packet = packet;
}

void deliver_message(int message) {
  if (entry_point && !application_exited()) entry_point(message, entry_packet);
}

int external_code(const std::string& name) {
  External* e = find_external(name);
  return e ? e->code : -1;
}

ExternalAnswer invoke_external(const std::string& name, resbuf* args) {
  ExternalAnswer result;
  External* e = find_external(name);
  if (!e || !entry_point) return result;
  result.found = true;
  Invocation invocation;
  invocation.args = args;
  Invocation* outer = current;
  int outer_code = ads_getfuncode();
  current = &invocation;
  set_function_code(e->code);
  entry_point(kInvkSubrMsg, entry_packet);
  set_function_code(outer_code);
  current = outer;
  result.answered = invocation.answer.kind != Answer::None;
  // A chain answered is handed over as it is; the other answers are made
  // into one.
  result.chain = invocation.answer.kind == Answer::Chain ? std::exchange(invocation.answer.chain, nullptr)
                                                         : answer_chain(invocation.answer);
  result.failure = invocation.failure;
  return result;
}

bool run_external_command(const std::string& name) {
  ExternalAnswer answer = invoke_external("C:" + name, nullptr);
  ads_relrb(answer.chain);
  return answer.found;
}

void record_failure(const char* text) {
  if (current) current->failure = text;
}

}  // namespace fesk

extern "C" {

// A name may be declared once; declaring it again gives it the new code.
OXA_EXPORT int ads_defun(const char* name, int code) {
  if (!name || !*name || code < 0) return RTERROR;
  if (fesk::External* e = fesk::find_external(name)) {
    e->code = code;
    return RTNORM;
  }
  fesk::externals.push_back({name, code});
  return RTNORM;
}

OXA_EXPORT int ads_undef(const char* name, int code) {
  if (!name) return RTERROR;
  for (auto it = fesk::externals.begin(); it != fesk::externals.end(); ++it) {
    if (strcasecmp(it->name.c_str(), name) == 0 && it->code == code) {
      fesk::externals.erase(it);
      return RTNORM;
    }
  }
  return RTERROR;
}

OXA_EXPORT resbuf* ads_getargs() { return fesk::current ? fesk::current->args : nullptr; }

OXA_EXPORT int ads_retstr(const char* text) {
  fesk::Answer a(fesk::Answer::String);
  a.text = text ? text : "";
  return fesk::give(std::move(a));
}

OXA_EXPORT int ads_retint(int value) {
  fesk::Answer a(fesk::Answer::Integer);
  a.integer = value;
  return fesk::give(std::move(a));
}

OXA_EXPORT int ads_retreal(double value) {
  fesk::Answer a(fesk::Answer::Real);
  a.real = value;
  return fesk::give(std::move(a));
}

OXA_EXPORT int ads_retpoint(const double* p) {
  fesk::Answer a(fesk::Answer::Point);
  for (int i = 0; i < 3; ++i) a.point[i] = p[i];
  return fesk::give(std::move(a));
}

// An entity or a selection set, as one record of its type.
OXA_EXPORT int ads_retname(const ads_name name, int type) {
  if (!name || (type != RT_ENTITY && type != RT_SELSET)) return RTERROR;
  fesk::Answer a(fesk::Answer::Chain);
  a.chain = ads_newrb(type);
  if (!a.chain) return RTERROR;
  a.chain->value.name[0] = name[0];
  a.chain->value.name[1] = name[1];
  return fesk::give(std::move(a));
}

// A value: one record alone is that value; a chain of several stands for
// the list of their values, and one that begins with LB for that list.
OXA_EXPORT int ads_retval(const resbuf* value) {
  if (!value) return RTERROR;
  if (value->type == RT_LB) return ads_retlist(value->next);
  if (value->next) return ads_retlist(value);
  fesk::Answer a(fesk::Answer::Chain);
  a.chain = fesk::copy_chain(value);
  if (!a.chain) return RTERROR;
  return fesk::give(std::move(a));
}

// A list: the records after its LB, through the LE that closes it.  The
// answer keeps the list whole, LB first, and closes what the records leave
// open, so the caller always gets a balanced list.
OXA_EXPORT int ads_retlist(const resbuf* list) {
  fesk::Answer a(fesk::Answer::Chain);
  a.chain = ads_newrb(RT_LB);
  if (!a.chain) return RTERROR;
  if (list && !(a.chain->next = fesk::copy_chain(list))) return RTERROR;
  int depth = 1;
  resbuf* last = a.chain;
  for (resbuf* r = a.chain->next; r; r = r->next) {
    if (r->type == RT_LB) ++depth;
    if (r->type == RT_LE || r->type == RT_DOTE) --depth;
    last = r;
    if (depth == 0) break;
  }
  if (last->next) {  // records after the closing LE belong to no list
    ads_relrb(last->next);
    last->next = nullptr;
  }
  for (; depth > 0; --depth) {
    if (!(last->next = ads_newrb(RT_LE))) return RTERROR;
    last = last->next;
  }
  return fesk::give(std::move(a));
}

OXA_EXPORT int ads_retnil() { return fesk::give(fesk::Answer(fesk::Answer::Nil)); }
OXA_EXPORT int ads_rett() { return fesk::give(fesk::Answer(fesk::Answer::True)); }
OXA_EXPORT int ads_retvoid() { return fesk::give(fesk::Answer(fesk::Answer::Void)); }

}  // extern "C"
