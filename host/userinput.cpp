// The GET functions: answers typed by the user or read from a script.
// (Placeholders answering as failed until input lands.)
#include "zizezo/ads.h"

extern "C" {

OXA_EXPORT int ads_initget(int, const char*) { return RTNORM; }
OXA_EXPORT int ads_getint(const char*, int*) { return RTERROR; }
OXA_EXPORT int ads_getreal(const char*, double*) { return RTERROR; }
OXA_EXPORT int ads_getstring(int, const char*, char*) { return RTERROR; }
OXA_EXPORT int ads_getkword(const char*, char*) { return RTERROR; }
OXA_EXPORT int ads_getpoint(const double*, const char*, double*) { return RTERROR; }
OXA_EXPORT int ads_getcorner(const double*, const char*, double*) { return RTERROR; }
OXA_EXPORT int ads_getdist(const double*, const char*, double*) { return RTERROR; }
OXA_EXPORT int ads_getangle(const double*, const char*, double*) { return RTERROR; }
OXA_EXPORT int ads_getorient(const double*, const char*, double*) { return RTERROR; }
OXA_EXPORT int ads_menucmd(const char*) { return RTERROR; }
OXA_EXPORT int ads_grread(int, int*, resbuf*) { return RTERROR; }

}  // extern "C"
