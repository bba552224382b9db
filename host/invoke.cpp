// Calls between applications (ads_invoke) and the AutoLISP symbols the
// host keeps (ads_getsym, ads_putsym).  (Placeholders until they land.)
#include "zizezo/ads.h"

extern "C" {

OXA_EXPORT int ads_invoke(const resbuf*, resbuf** result) {
  if (result) *result = nullptr;
  return RTERROR;
}
OXA_EXPORT int ads_getsym(const char*, resbuf** value) {
  if (value) *value = nullptr;
  return RTERROR;
}
OXA_EXPORT int ads_putsym(const char*, resbuf*) { return RTERROR; }

}  // extern "C"
