// The services the module imports that fesk cannot give: it has no views,
// tablet or help, and answers every call as failed.
#include "zizezo/ads.h"

extern "C" {

OXA_EXPORT int ads_getcname(const char*, char**) { return RTERROR; }
OXA_EXPORT int ads_setview(const resbuf*, int) { return RTERROR; }
OXA_EXPORT int ads_tablet(const resbuf*, resbuf**) { return RTERROR; }
OXA_EXPORT int ads_help(const char*, const char*, int) { return RTERROR; }
OXA_EXPORT int ads_setfunhelp(const char*, const char*, const char*, int) { return RTERROR; }

}  // extern "C"
