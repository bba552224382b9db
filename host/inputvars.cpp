// The drawing's settings as the user-input parser reads them, through the
// host functions the module calls too (system variables, units and the
// coordinate systems), so that what SETVAR changes is what input sees.
#include "host/inputvars.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "zizezo/ads.h"

namespace fesk {
namespace {

// Kept too, for a host without the LASTPOINT variable.
double kept_last_point[3] = {0, 0, 0};

bool sysvar(const char* name, resbuf& value) {
  value = resbuf{};
  value.type = RT_NONE;
  if (ads_getvar(name, &value) != RTNORM) return false;
  if (value.type == RT_STR) {
    acad_free(value.value.string);
    return false;
  }
  return true;
}

bool trans(const double* point, int from, int to, double* result) {
  resbuf f{}, t{};
  f.type = t.type = RT_SHORT;
  f.value.short_int = static_cast<short>(from);
  t.value.short_int = static_cast<short>(to);
  return ads_trans(point, &f, &t, 0, result) == RTNORM;
}

}  // namespace

int sysvar_int(const char* name, int fallback) {
  resbuf v;
  if (!sysvar(name, v)) return fallback;
  if (v.type == RT_SHORT) return v.value.short_int;
  if (v.type == RT_LONG) return v.value.long_int;
  return fallback;
}

double sysvar_real(const char* name, double fallback) {
  resbuf v;
  if (!sysvar(name, v)) return fallback;
  if (v.type == RT_REAL || v.type == RT_ANG || v.type == RT_ORINT) return v.value.real;
  if (v.type == RT_SHORT) return v.value.short_int;
  return fallback;
}

bool sysvar_point(const char* name, double* point) {
  resbuf v;
  if (!sysvar(name, v) || (v.type != RT_POINT && v.type != RT_3DPOINT)) return false;
  point[0] = v.value.point[0];
  point[1] = v.value.point[1];
  point[2] = v.type == RT_3DPOINT ? v.value.point[2] : 0.0;
  return true;
}

void last_point(double* point) {
  if (sysvar_point("LASTPOINT", point)) return;
  for (int i = 0; i < 3; ++i) point[i] = kept_last_point[i];
}

void set_last_point(const double* point) {
  for (int i = 0; i < 3; ++i) kept_last_point[i] = point[i];
  resbuf v{};
  v.type = RT_3DPOINT;
  for (int i = 0; i < 3; ++i) v.value.point[i] = point[i];
  ads_setvar("LASTPOINT", &v);
}

// Plain decimal numbers until the drawing's units are there.
bool text_distance(const std::string& text, double& value) {
  if (text.empty() || text.find_first_of("xXnNiI") != std::string::npos) return false;
  errno = 0;
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  return end == text.c_str() + text.size() && errno != ERANGE && std::isfinite(value);
}

// Decimal degrees until the drawing's units are there.
bool text_angle(const std::string& text, double& value) {
  if (!text_distance(text, value)) return false;
  value = value * M_PI / 180;
  return true;
}

void ucs_to_world(const double* point, double* result) {
  if (trans(point, 1, 0, result)) return;
  for (int i = 0; i < 3; ++i) result[i] = point[i];
}

void world_to_ucs(const double* point, double* result) {
  if (trans(point, 0, 1, result)) return;
  for (int i = 0; i < 3; ++i) result[i] = point[i];
}

}  // namespace fesk
