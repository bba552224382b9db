// The commands that change selected objects: ERASE, MOVE, COPY, ROTATE,
// SCALE and MIRROR.
#include <cmath>

#include "host/commands/asks.h"
#include "host/commands/catalog.h"
#include "host/commands/context.h"
#include "host/commands/geometry.h"
#include "host/document.h"

namespace fesk::cmd {
namespace {

// The entity (with its sub-entities) carried through map, in place.
void carry(RecordId id, const Affine& map) {
  dwg::Drawing& d = drawing();
  std::vector<RecordId> followers = d.followers(id);
  change(id, transformed(entity_groups(id), map));
  for (RecordId f : followers) change(f, transformed(entity_groups(f), map));
}

// A copy of the entity (with its sub-entities) carried through map.
RecordId carried_copy(RecordId id, const Affine& map) {
  dwg::Drawing& d = drawing();
  std::vector<RecordId> followers = d.followers(id);
  RecordId made = make_as_given(transformed(entity_groups(id), map));
  for (RecordId f : followers) make_as_given(transformed(entity_groups(f), map));
  return made;
}

Point minus(const Point& a, const Point& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

// MOVE's and COPY's displacement: from a base point to a second point, or
// typed as such; Enter at the second point takes the base point as the
// displacement.
struct Displacement {
  Point by;
  std::optional<Point> base;  // when a second point was given
};

Part<Displacement> ask_displacement() {
  Answer b = co_await ask(point_request("Specify base point or [Displacement] <Displacement>: ", "Displacement", true));
  if (b.kind == Answer::None || b.is("Displacement")) {
    Answer v = co_await ask(point_request("Specify displacement <0.0000,0.0000,0.0000>: ", {}, true));
    Point by;
    if (v.kind == Answer::Point) by = v.point;
    co_return Displacement{by, std::nullopt};
  }
  set_last_point(b.point);
  Answer s = co_await ask(point_request("Specify second point or <use first point as displacement>: ", {}, true));
  if (s.kind != Answer::Point) co_return Displacement{b.point, std::nullopt};
  set_last_point(s.point);
  co_return Displacement{minus(s.point, b.point), b.point};
}

}  // namespace

Task erase_command() {
  Answer s = co_await ask(objects_request());
  for (RecordId id : s.objects) erase(id);
}

Task move_command() {
  Answer s = co_await ask(objects_request());
  if (s.objects.empty()) co_return;
  Displacement d = co_await ask_displacement();
  for (RecordId id : s.objects) carry(id, Affine::translation(d.by));
}

Task copy_command() {
  Answer s = co_await ask(objects_request());
  if (s.objects.empty()) co_return;
  Displacement d = co_await ask_displacement();
  std::vector<std::vector<RecordId>> batches;
  auto copy_all = [&](const Point& displacement) {
    std::vector<RecordId> made;
    for (RecordId id : s.objects) made.push_back(carried_copy(id, Affine::translation(displacement)));
    batches.push_back(std::move(made));
  };
  copy_all(d.by);
  // With a base point, more copies follow until Enter or Exit.
  while (d.base) {
    Answer n = co_await ask(point_request("Specify second point or [Exit/Undo] <Exit>: ", "Exit Undo", true));
    if (n.kind == Answer::None || n.is("Exit")) break;
    if (n.is("Undo")) {
      if (!batches.empty()) {
        for (RecordId id : batches.back()) erase(id);
        batches.pop_back();
      }
      continue;
    }
    copy_all(minus(n.point, *d.base));
    set_last_point(n.point);
  }
}

Task rotate_command() {
  Answer s = co_await ask(objects_request());
  if (s.objects.empty()) co_return;
  Point base = (co_await ask(point_request("Specify base point: "))).point;
  set_last_point(base);
  bool copy = false;
  double angle = 0;
  for (;;) {
    Answer a = co_await ask(number_request(Request::Angle, "Specify rotation angle or [Copy/Reference] <0>: ", base,
                                           "Copy Reference", true));
    if (a.is("Copy")) {
      copy = true;
      note("Rotating a copy of the selected objects.");
      continue;
    }
    if (a.is("Reference")) {
      Answer r = co_await ask(number_request(Request::Angle, "Specify the reference angle <0>: ", base, {}, true));
      Answer n = co_await ask(number_request(Request::Angle, "Specify the new angle <0>: ", base, {}, true));
      angle = n.real - r.real;
    } else {
      angle = a.real;
    }
    break;
  }
  Affine map = Affine::rotation(base, angle);
  for (RecordId id : s.objects) {
    if (copy) carried_copy(id, map);
    else carry(id, map);
  }
}

Task scale_command() {
  Answer s = co_await ask(objects_request());
  if (s.objects.empty()) co_return;
  Point base = (co_await ask(point_request("Specify base point: "))).point;
  set_last_point(base);
  bool copy = false;
  double factor = 1;
  for (;;) {
    Answer a = co_await ask(
        positive(number_request(Request::Distance, "Specify scale factor or [Copy/Reference]: ", base, "Copy Reference")));
    if (a.is("Copy")) {
      copy = true;
      note("Scaling a copy of the selected objects.");
      continue;
    }
    if (a.is("Reference")) {
      Answer r = co_await ask(positive(number_request(Request::Distance, "Specify reference length <1.0000>: ", base, {}, true)));
      Answer n = co_await ask(positive(number_request(Request::Distance, "Specify new length: ", base)));
      factor = n.real / (r.kind == Answer::Real ? r.real : 1.0);
    } else {
      factor = a.real;
    }
    break;
  }
  Affine map = Affine::scaling(base, factor);
  for (RecordId id : s.objects) {
    if (copy) carried_copy(id, map);
    else carry(id, map);
  }
}

Task mirror_command() {
  Answer s = co_await ask(objects_request());
  if (s.objects.empty()) co_return;
  Point p1 = (co_await ask(point_request("Specify first point of mirror line: "))).point;
  Point p2 = (co_await ask(point_request("Specify second point of mirror line: "))).point;
  if (std::hypot(p2.x - p1.x, p2.y - p1.y) < 1e-12) throw CommandFailed{"The mirror line has no length."};
  set_last_point(p2);
  Answer e = co_await ask(word_request("Erase source objects? [Yes/No] <No>: ", "Yes No", true));
  Affine map = Affine::mirror(p1, p2);
  for (RecordId id : s.objects) {
    carried_copy(id, map);
    if (e.is("Yes")) erase(id);
  }
}

}  // namespace fesk::cmd
