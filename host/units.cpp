// Unit conversion: distances and angles to and from text, and CVUNIT.
// (Placeholders answering as failed until the unit formatting lands.)
#include "zizezo/ads.h"

extern "C" {

OXA_EXPORT int ads_rtos(double, int, int, char*) { return RTERROR; }
OXA_EXPORT int ads_distof(const char*, int, double*) { return RTERROR; }
OXA_EXPORT int ads_angtos(double, int, int, char*) { return RTERROR; }
OXA_EXPORT int ads_angtof(const char*, int, double*) { return RTERROR; }
OXA_EXPORT int ads_cvunit(double, const char*, const char*, double*) { return RTERROR; }
OXA_EXPORT int ads_wcmatch(const char*, const char*) { return RTERROR; }

}  // extern "C"
