// Geometry services: distances, angles, intersections, coordinate systems,
// object snaps and text boxes.  (Placeholders until they land.)
#include "zizezo/ads.h"

extern "C" {

OXA_EXPORT double ads_distance(const double*, const double*) { return 0.0; }
OXA_EXPORT double ads_angle(const double*, const double*) { return 0.0; }
OXA_EXPORT void ads_polar(const double* point, double, double, double* result) {
  for (int i = 0; i < 3; ++i) result[i] = point[i];
}
OXA_EXPORT int ads_inters(const double*, const double*, const double*, const double*, int, double*) { return RTERROR; }
OXA_EXPORT int ads_trans(const double*, const resbuf*, const resbuf*, int, double*) { return RTERROR; }
OXA_EXPORT int ads_osnap(const double*, const char*, double*) { return RTERROR; }
OXA_EXPORT int ads_textbox(const resbuf*, double*, double*) { return RTERROR; }

}  // extern "C"
