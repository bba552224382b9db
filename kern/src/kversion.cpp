// The kernel's version and feature symbols.
#include "kversion.h"

#include <string>

#include "../dm/dms.h"
#include "gcprotect.h"
#include "../fns/features.h"
#include "hash.h"
#include "inisym.h"
#include "symbol.h"

namespace {

// Kernel-made constants: stored directly, the assign hook is for Lisp code.
void define_protected_string(const std::string& name, const char* text) {
  LispObject sym = intern(name.c_str());
  GcProtect gp(sym);
  LispObject value = make_static_string(text);
  symbol_value(sym) = value;
  symbol_flags(sym) |= SYM_PROTECTED;
}

void define_kernel_versions() {
  define_version("OXA-KERNEL", "Fesk RTS v.2.0 (production)", "Sep  6 1996");
  define_version("FESK", "RTS v.2.0", "Sep  6 1996");
  // Exactly as written: some of these names are keywords and some are not.
  for (const char* feature : {":TIRO-KERNEL", ":Fesk-KERNEL", "REVAZAZ", ":MSDOS", ":PRODUCTION", ":DOS386"})
    provide_feature(feature);
}

// The host bridge's feature and version, which compiled files and the
// library test for; the kernel defines them, so the kernel shell has them too.
void define_bridge_version() {
  provide_feature("zizezo");
  define_version_variables("oxaads", "v.2.0", "Sep  6 1996");
}

}  // namespace

void define_version_variables(const char* prefix, const char* version, const char* date) {
  std::string name = std::string("*") + prefix + "-VERSION*";
  define_protected_string(name, version);
  name.back() = '-';  // "*N-VERSION*" becomes "*N-VERSION-DATE*"
  name += "DATE*";
  define_protected_string(name, date);
}

void define_version(const char* name, const char* version, const char* date) {
  provide_feature(name);
  define_version_variables(name, version, date);
}

INIT_HOOK(999, define_kernel_versions);
INIT_HOOK(1, define_bridge_version);
