// Command input from the module: ads_command and ads_cmd, and the redraw
// and temporary-vector services.  (Placeholders until the command engine
// lands.)
#include "zizezo/ads.h"

extern "C" {

OXA_EXPORT int ads_command(int, ...) { return RTERROR; }
OXA_EXPORT int ads_cmd(const resbuf*) { return RTERROR; }
OXA_EXPORT int ads_redraw(const ads_name, int) { return RTNORM; }
OXA_EXPORT int ads_grvecs(const resbuf*, ads_matrix) { return RTNORM; }

}  // extern "C"
