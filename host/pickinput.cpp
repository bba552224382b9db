// The entity picks the module calls: a point asked for (a script gives
// the pick as a point) and the entity picked there.  A keyword of INITGET
// answers RTKWORD; Enter answers RTNONE with ERRNO 52; a point where no
// entity is answers RTERROR with ERRNO 7, without asking again, as the
// host does, so that the program decides whether to ask again.
#include "host/dbchain.h"
#include "host/inputvars.h"
#include "host/picks.h"
#include "host/userinput.h"
#include "zizezo/ads.h"

namespace fesk {
namespace {

constexpr short ERRNO_PICK_MISSED = 7;
constexpr short ERRNO_NO_PICK = 52;
constexpr const char* SELECT_PROMPT = "Select object: ";

void set_errno(short value) {
  resbuf rb{};
  rb.type = RT_SHORT;
  rb.value.short_int = value;
  ads_setvar("ERRNO", &rb);
}

// Asks for the pick's point (UCS) into point; RTNORM or the answer's status.
int ask_pick(const char* prompt, double* point) {
  InputRequest r = initget_request(InputKind::Point, prompt ? prompt : SELECT_PROMPT);
  r.bits |= INPUT_NO_LIMITS;
  InputAnswer a = ask_input(r);
  if (a.status == RTNONE) set_errno(ERRNO_NO_PICK);
  if (a.status != RTNORM) return a.status;
  for (int i = 0; i < 3; ++i) point[i] = a.point[i];
  return RTNORM;
}

// The picked entity at a UCS point, or RTERROR with ERRNO 7.
int nested_at(const double* point, ads_name entity, NestedPick& pick) {
  double world[3];
  ucs_to_world(point, world);
  pick = pick_nested(world);
  if (pick.entity == dwg::NO_RECORD) {
    set_errno(ERRNO_PICK_MISSED);
    return RTERROR;
  }
  record_name(pick.entity, entity);
  return RTNORM;
}

// The containers as a new chain of ENTITY records, innermost first;
// nullptr for none.
resbuf* container_chain(const NestedPick& pick) {
  ChainBuilder chain;
  for (dwg::RecordId id : pick.containers) {
    ads_name name;
    record_name(id, name);
    if (!chain.add_name(RT_ENTITY, name)) return nullptr;
  }
  return chain.take();
}

}  // namespace
}  // namespace fesk

extern "C" {

OXA_EXPORT int ads_entsel(const char* prompt, ads_name entity, ads_point point) {
  fesk::clear_name(entity);
  int status = fesk::ask_pick(prompt, point);
  if (status != RTNORM) return status;
  double world[3];
  fesk::ucs_to_world(point, world);
  dwg::RecordId id = fesk::pick_entity(world);
  if (id == dwg::NO_RECORD) {
    fesk::set_errno(fesk::ERRNO_PICK_MISSED);
    return RTERROR;
  }
  fesk::record_name(id, entity);
  return RTNORM;
}

// The transformation as four rows: the block's X, Y and Z axes in the
// world, then its origin (a point is the sum of its coordinates times the
// first three rows, plus the fourth).
OXA_EXPORT int ads_nentsel(const char* prompt, ads_name entity, ads_point point, ads_point transform[4],
                           resbuf** containers) {
  fesk::clear_name(entity);
  *containers = nullptr;
  int status = fesk::ask_pick(prompt, point);
  if (status != RTNORM) return status;
  fesk::NestedPick pick;
  if ((status = fesk::nested_at(point, entity, pick)) != RTNORM) return status;
  for (int row = 0; row < 4; ++row)
    for (int c = 0; c < 3; ++c) transform[row][c] = pick.matrix[c][row];
  *containers = fesk::container_chain(pick);
  return RTNORM;
}

// pick non-zero: the point given is the pick, nothing is asked.
OXA_EXPORT int ads_nentselp(const char* prompt, ads_name entity, ads_point point, int pick, ads_matrix transform,
                            resbuf** containers) {
  fesk::clear_name(entity);
  *containers = nullptr;
  if (!pick) {
    int status = fesk::ask_pick(prompt, point);
    if (status != RTNORM) return status;
  }
  fesk::NestedPick found;
  int status = fesk::nested_at(point, entity, found);
  if (status != RTNORM) return status;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) transform[i][j] = found.matrix[i][j];
  *containers = fesk::container_chain(found);
  return RTNORM;
}

}  // extern "C"
