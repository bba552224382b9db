// Calls between applications (ads_invoke) and the AutoLISP symbols the
// host keeps (ads_getsym, ads_putsym).
//
// An invocation goes through the registry of external functions (apps.h),
// as the command line's calls of C: functions do.  The symbol table keeps a
// copy of each chain put, so what is put can be got back however the
// caller's chain changes afterwards; names compare without regard to case,
// as AutoLISP's do.  The table lives as long as fesk.
#include <strings.h>

#include <map>
#include <string>

#include "host/apps.h"
#include "host/resbuf.h"
#include "zizezo/ads.h"

namespace {

struct Caseless {
  bool operator()(const std::string& a, const std::string& b) const { return strcasecmp(a.c_str(), b.c_str()) < 0; }
};

// Each symbol's value, the table's own chain, given back when fesk ends.
struct SymbolTable : std::map<std::string, resbuf*, Caseless> {
  ~SymbolTable() {
    for (auto& [name, chain] : *this) ads_relrb(chain);
  }
};
SymbolTable symbols;

// A chain the caller no longer holds once it is dropped.
struct ChainCopy {
  resbuf* chain;
  ~ChainCopy() { ads_relrb(chain); }
};

}  // namespace

extern "C" {

// The call's first record names the function; the records after it are
// its arguments, which the function gets as a copy of its own.  An
// invocation of a name nobody declared, or one that gave no answer or
// failed, answers RTERROR.
OXA_EXPORT int ads_invoke(const resbuf* call, resbuf** result) {
  if (!result) return RTERROR;
  *result = nullptr;
  if (!call || call->type != RT_STR || !call->value.string) return RTERROR;
  ChainCopy args{fesk::copy_chain(call->next)};
  if (call->next && !args.chain) return RTERROR;
  fesk::ExternalAnswer answer = fesk::invoke_external(call->value.string, args.chain);
  if (!answer.found || !answer.answered || !answer.failure.empty()) {
    ads_relrb(answer.chain);
    return RTERROR;
  }
  *result = answer.chain;
  return RTNORM;
}

// A symbol never put has no value to give: RTERROR.
OXA_EXPORT int ads_getsym(const char* name, resbuf** value) {
  if (!value) return RTERROR;
  *value = nullptr;
  if (!name) return RTERROR;
  auto it = symbols.find(name);
  if (it == symbols.end()) return RTERROR;
  *value = fesk::copy_chain(it->second);
  return *value ? RTNORM : RTERROR;
}

// A null chain takes the value away.
OXA_EXPORT int ads_putsym(const char* name, resbuf* value) {
  if (!name || !*name) return RTERROR;
  resbuf* copy = fesk::copy_chain(value);
  if (value && !copy) return RTERROR;
  auto it = symbols.find(name);
  if (it != symbols.end()) {
    ads_relrb(it->second);
    symbols.erase(it);
  }
  if (copy) symbols.emplace(name, copy);
  return RTNORM;
}

}  // extern "C"
