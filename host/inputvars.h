// What the user-input parser reads of the drawing's settings: system
// variables, the last point, the units of distances and angles typed, and
// the user coordinate system.
#pragma once
#include <string>

namespace fesk {

// A system variable's value, or fallback when the host does not answer it.
int sysvar_int(const char* name, int fallback);
double sysvar_real(const char* name, double fallback);
bool sysvar_point(const char* name, double* point);

// LASTPOINT (UCS), which relative points start from.
void last_point(double* point);
void set_last_point(const double* point);

// A distance or an angle (radians) typed, in the drawing's units.
bool text_distance(const std::string& text, double& value);
bool text_angle(const std::string& text, double& value);

// Between the user coordinate system and the world's.
void ucs_to_world(const double* point, double* result);
void world_to_ucs(const double* point, double* result);

}  // namespace fesk
