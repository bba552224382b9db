// The host functions that the bridge calls beyond those of the fuzz host:
// a target that links the bridge (the AutoLISP reader's) has them answer
// as a host that offers no such service.  Result buffers are fesk's own
// (host/resbuf.cpp), so what the bridge allocates is freed for real.
#include "zizezo/ads.h"

extern "C" {

int ads_agetcfg(const char*, char*) { return RTERROR; }
int ads_agetenv(const char*, char*) { return RTERROR; }
int ads_alert(const char*) { return RTNORM; }
int ads_arxload(const char*) { return RTERROR; }
struct resbuf* ads_arxloaded() { return nullptr; }
int ads_arxunload(const char*) { return RTERROR; }
int ads_asetcfg(const char*, const char*) { return RTERROR; }
int ads_defun(const char*, int) { return RTERROR; }
int ads_undef(const char*, int) { return RTERROR; }
int ads_findfile(const char*, char*) { return RTERROR; }
struct resbuf* ads_getargs() { return nullptr; }
int ads_getfiled(const char*, const char*, const char*, int, struct resbuf*) { return RTCAN; }
int ads_getinput(char* buffer) {
  buffer[0] = '\0';
  return RTERROR;
}
int ads_getvar(const char*, struct resbuf*) { return RTERROR; }
int ads_setvar(const char*, const struct resbuf*) { return RTERROR; }
int ads_graphscr() { return RTNORM; }
int ads_textscr() { return RTNORM; }
int ads_textpage() { return RTNORM; }
int ads_grclear() { return RTNORM; }
int ads_grdraw(const double*, const double*, int, int) { return RTNORM; }
int ads_grtext(int, const char*, int) { return RTNORM; }
struct resbuf* ads_loaded() { return nullptr; }
int ads_printf(const char*, ...) { return RTNORM; }
int ads_regapp(const char*) { return RTERROR; }
int ads_retint(int) { return RTERROR; }
int ads_retlist(const struct resbuf*) { return RTERROR; }
int ads_retnil() { return RTERROR; }
int ads_retpoint(const double*) { return RTERROR; }
int ads_retreal(double) { return RTERROR; }
int ads_retstr(const char*) { return RTERROR; }
int ads_rett() { return RTERROR; }
int ads_retval(const struct resbuf*) { return RTERROR; }
int ads_retvoid() { return RTERROR; }
int ads_vports(struct resbuf** result) {
  *result = nullptr;
  return RTERROR;
}
int ads_xload(const char*) { return RTERROR; }
int ads_xunload(const char*) { return RTERROR; }

// Commands, variables, geometry, units and input: nothing to command, no
// symbols, no units; the geometry of the plane where it needs no drawing.
int ads_command(int, ...) { return RTERROR; }
int ads_cmd(const struct resbuf*) { return RTERROR; }
int ads_invoke(const struct resbuf*, struct resbuf** result) {
  *result = nullptr;
  return RTERROR;
}
int ads_getsym(const char*, struct resbuf** value) {
  *value = nullptr;
  return RTERROR;
}
int ads_putsym(const char*, struct resbuf*) { return RTERROR; }
int ads_trans(const double*, const struct resbuf*, const struct resbuf*, int, double*) { return RTERROR; }
int ads_redraw(const ads_name, int) { return RTNORM; }
int ads_grvecs(const struct resbuf*, ads_matrix) { return RTNORM; }
int ads_grread(int, int*, struct resbuf*) { return RTERROR; }
int ads_rtos(double, int, int, char*) { return RTERROR; }
int ads_distof(const char*, int, double*) { return RTERROR; }
int ads_angtos(double, int, int, char*) { return RTERROR; }
int ads_angtof(const char*, int, double*) { return RTERROR; }
int ads_cvunit(double, const char*, const char*, double*) { return RTERROR; }
int ads_wcmatch(const char*, const char*) { return RTERROR; }
int ads_osnap(const double*, const char*, double*) { return RTERROR; }
double ads_distance(const double*, const double*) { return 0.0; }
double ads_angle(const double*, const double*) { return 0.0; }
void ads_polar(const double* point, double, double, double* result) {
  for (int i = 0; i < 3; ++i) result[i] = point[i];
}
int ads_inters(const double*, const double*, const double*, const double*, int, double*) { return RTERROR; }
int ads_textbox(const struct resbuf*, double*, double*) { return RTERROR; }
int ads_initget(int, const char*) { return RTNORM; }
int ads_getint(const char*, int*) { return RTERROR; }
int ads_getreal(const char*, double*) { return RTERROR; }
int ads_getstring(int, const char*, char*) { return RTERROR; }
int ads_getkword(const char*, char*) { return RTERROR; }
int ads_getpoint(const double*, const char*, double*) { return RTERROR; }
int ads_getcorner(const double*, const char*, double*) { return RTERROR; }
int ads_getdist(const double*, const char*, double*) { return RTERROR; }
int ads_getangle(const double*, const char*, double*) { return RTERROR; }
int ads_getorient(const double*, const char*, double*) { return RTERROR; }
int ads_menucmd(const char*) { return RTERROR; }

// Entities, tables, dictionaries and selection sets: a host without a
// drawing, which names nothing and keeps no set.
int ads_retname(const ads_name, int) { return RTERROR; }
struct resbuf* ads_entgetx(const ads_name, const struct resbuf*) { return nullptr; }
int ads_entmod(const struct resbuf*) { return RTERROR; }
int ads_entmake(const struct resbuf*) { return RTERROR; }
int ads_entmakex(const struct resbuf*, ads_name) { return RTERROR; }
int ads_entdel(const ads_name) { return RTERROR; }
int ads_entnext(const ads_name, ads_name) { return RTERROR; }
int ads_entlast(ads_name) { return RTERROR; }
int ads_entupd(const ads_name) { return RTERROR; }
int ads_handent(const char*, ads_name) { return RTERROR; }
int ads_entsel(const char*, ads_name, ads_point) { return RTERROR; }
int ads_nentsel(const char*, ads_name, ads_point, ads_point[4], struct resbuf** containers) {
  *containers = nullptr;
  return RTERROR;
}
int ads_nentselp(const char*, ads_name, ads_point, int, ads_matrix, struct resbuf** containers) {
  *containers = nullptr;
  return RTERROR;
}
int ads_xdroom(const ads_name, std::int32_t*) { return RTERROR; }
int ads_xdsize(const struct resbuf*, std::int32_t*) { return RTERROR; }
struct resbuf* ads_tblnext(const char*, int) { return nullptr; }
struct resbuf* ads_tblsearch(const char*, const char*, int) { return nullptr; }
int ads_tblobjname(const char*, const char*, ads_name) { return RTERROR; }
int ads_snvalid(const char*, int) { return RTERROR; }
int ads_getcname(const char*, char**) { return RTERROR; }
int ads_namedobjdict(ads_name) { return RTERROR; }
struct resbuf* ads_dictsearch(const ads_name, const char*, int) { return nullptr; }
struct resbuf* ads_dictnext(const ads_name, int) { return nullptr; }
int ads_dictadd(const ads_name, const char*, const ads_name) { return RTERROR; }
int ads_dictremove(const ads_name, const char*) { return RTERROR; }
int ads_dictrename(const ads_name, const char*, const char*) { return RTERROR; }
int ads_ssget(const char*, const void*, const void*, const struct resbuf*, ads_name) { return RTERROR; }
int ads_ssadd(const ads_name, const ads_name, ads_name) { return RTERROR; }
int ads_ssdel(const ads_name, const ads_name) { return RTERROR; }
int ads_ssfree(const ads_name) { return RTNORM; }
int ads_sslength(const ads_name, std::int32_t*) { return RTERROR; }
int ads_ssmemb(const ads_name, const ads_name) { return RTERROR; }
int ads_ssname(const ads_name, std::int32_t, ads_name) { return RTERROR; }
int ads_ssnamex(struct resbuf** result, const ads_name, std::int32_t) {
  *result = nullptr;
  return RTERROR;
}
int ads_ssgetfirst(struct resbuf** gripped, struct resbuf** picked) {
  *gripped = *picked = nullptr;
  return RTERROR;
}
int ads_sssetfirst(const ads_name, const ads_name) { return RTERROR; }
int ads_setview(const struct resbuf*, int) { return RTERROR; }
int ads_tablet(const struct resbuf*, struct resbuf** result) {
  *result = nullptr;
  return RTERROR;
}
int ads_help(const char*, const char*, int) { return RTERROR; }
int ads_setfunhelp(const char*, const char*, const char*, int) { return RTERROR; }

}  // extern "C"
