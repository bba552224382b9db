// The drawing's settings as the user-input parser reads them: LASTPOINT,
// the drawing's units (LUNITS, AUNITS) and the coordinate systems.
#include "host/inputvars.h"

#include "host/geometry.h"
#include "host/sysvars.h"
#include "host/units.h"
#include "zizezo/ads.h"

namespace fesk {
namespace {

}  // namespace

void last_point(double* point) {
  dwg::Point p = sysvar_point("LASTPOINT");
  point[0] = p.x;
  point[1] = p.y;
  point[2] = p.z;
}

void set_last_point(const double* point) { set_sysvar_point("LASTPOINT", {point[0], point[1], point[2]}); }

bool text_distance(const std::string& text, double& value) {
  std::optional<double> v = distance_value(text, static_cast<int>(sysvar_int("LUNITS")));
  if (v) value = *v;
  return v.has_value();
}

// The angle as typed, in the user's measure: ANGBASE and ANGDIR are the
// parser's to apply.
bool text_angle(const std::string& text, double& value) {
  UnitSettings plain = UnitSettings::current();
  plain.angbase = 0;
  plain.angdir = 0;
  std::optional<double> v = angle_value(text, static_cast<int>(sysvar_int("AUNITS")), plain);
  if (v) value = *v;
  return v.has_value();
}

void ucs_to_world(const double* point, double* result) {
  dwg::Point p = ucs_frame().to_world({point[0], point[1], point[2]});
  result[0] = p.x;
  result[1] = p.y;
  result[2] = p.z;
}

void world_to_ucs(const double* point, double* result) {
  dwg::Point p = ucs_frame().from_world({point[0], point[1], point[2]});
  result[0] = p.x;
  result[1] = p.y;
  result[2] = p.z;
}

}  // namespace fesk
