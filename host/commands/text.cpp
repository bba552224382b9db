// TEXT and INSERT: entities with a text or a block, and the attribute
// values an insertion asks for.
#include <strings.h>

#include "host/commands/asks.h"
#include "host/commands/catalog.h"
#include "host/commands/context.h"
#include "host/commands/geometry.h"
#include "host/commands/journal.h"
#include "host/document.h"

namespace fesk::cmd {
namespace {

using dwg::Group;

// A justification: its keyword, the horizontal (72) and vertical (73)
// alignment, and what its point is called.
struct Justification {
  const char* keyword;
  int horizontal, vertical;
  const char* point;
};

const Justification justifications[] = {
    {"Align", 3, 0, nullptr},          {"Fit", 5, 0, nullptr},
    {"Center", 1, 0, "center point"},  {"Middle", 4, 0, "middle point"},
    {"Right", 2, 0, "right endpoint of text baseline"},
    {"TL", 0, 3, "top-left point"},    {"TC", 1, 3, "top-center point"},  {"TR", 2, 3, "top-right point"},
    {"ML", 0, 2, "middle-left point"}, {"MC", 1, 2, "middle point"},      {"MR", 2, 2, "middle-right point"},
    {"BL", 0, 1, "bottom-left point"}, {"BC", 1, 1, "bottom-center point"}, {"BR", 2, 1, "bottom-right point"},
};

const Justification* justification(const std::string& keyword) {
  for (const Justification& j : justifications)
    if (strcasecmp(j.keyword, keyword.c_str()) == 0) return &j;
  return nullptr;
}

constexpr const char* JUSTIFICATION_KEYWORDS = "Align Fit Center Middle Right TL TC TR ML MC MR BL BC BR";

std::string text_of(const Groups& g, int code) {
  const Group* found = find(g, code);
  const std::string* s = found ? std::get_if<std::string>(&found->value) : nullptr;
  return s ? *s : "";
}

long integer_of(const Groups& g, int code) {
  const Group* found = find(g, code);
  const std::int64_t* i = found ? std::get_if<std::int64_t>(&found->value) : nullptr;
  return i ? static_cast<long>(*i) : 0;
}

// The ATTRIB of an attribute definition in an insertion carried by map.
Groups attribute_of(const Groups& definition, const std::string& value, const Affine& map) {
  Groups g{Group::text(0, "ATTRIB")};
  for (const Group& d : definition) {
    if (d.code == 0 || d.code == 3 || d.code == 1 || d.code == 100 || d.code == 8) continue;
    g.push_back(d);
  }
  g.push_back(Group::text(1, value));
  return transformed(g, map);
}

// An attribute's question: its prompt (its tag when it has none) and its
// default value.
std::string attribute_question(const Groups& definition, const std::string& value) {
  std::string prompt = text_of(definition, 3);
  if (prompt.empty()) prompt = text_of(definition, 2);
  return prompt + " <" + value + ">: ";
}

}  // namespace

Task text_command() {
  std::string style = string_variable("TEXTSTYLE", "Standard");
  double height = real_variable("TEXTSIZE", 2.5);
  note("Current text style:  \"" + style + "\"  Text height:  " + number_text(height));
  const Justification* just = nullptr;
  Point at, second;
  bool two_points = false;
  for (;;) {
    Answer a = co_await ask(point_request("Specify start point of text or [Justify/Style]: ", "Justify Style"));
    if (a.is("Style")) {
      Answer s = co_await ask(word_request("Enter style name <" + style + ">: ", {}, true, true));
      if (s.kind == Answer::Text) {
        if (drawing().table_entry("STYLE", s.text) == dwg::NO_RECORD)
          throw CommandFailed{"Cannot find text style \"" + s.text + "\"."};
        style = s.text;
      }
      continue;
    }
    if (a.is("Justify")) {
      Answer j = co_await ask(word_request(
          "Enter an option [Align/Fit/Center/Middle/Right/TL/TC/TR/ML/MC/MR/BL/BC/BR]: ", JUSTIFICATION_KEYWORDS, false));
      just = justification(j.text);
      if (!just->point) {
        at = (co_await ask(point_request("Specify first endpoint of text baseline: "))).point;
        second = (co_await ask(point_request("Specify second endpoint of text baseline: "))).point;
        two_points = true;
      } else {
        at = (co_await ask(point_request(std::string("Specify ") + just->point + " of text: "))).point;
      }
    } else {
      at = a.point;
    }
    break;
  }
  set_last_point(at);
  bool aligned = just && just->horizontal == 3;
  if (!aligned) {
    Answer h = co_await ask(positive(number_request(Request::Distance, "Specify height <" + number_text(height) + ">: ",
                                                    at, {}, true)));
    if (h.kind == Answer::Real) height = h.real;
  }
  double rotation = two_points ? direction(at, second) : 0;
  if (!two_points) {
    Answer r = co_await ask(number_request(Request::Angle, "Specify rotation angle of text <0>: ", at, {}, true));
    if (r.kind == Answer::Real) rotation = r.real;
  }
  Answer t = co_await ask(text_request("Enter text: "));
  if (t.text.empty()) co_return;
  Groups g{Group::text(0, "TEXT"), Group::point(10, at), Group::real(40, height), Group::text(1, t.text)};
  if (rotation != 0) g.push_back(Group::real(50, degrees(normal_angle(rotation))));
  if (strcasecmp(style.c_str(), "Standard") != 0) g.push_back(Group::text(7, style));
  if (just) {
    if (just->horizontal) g.push_back(Group::integer(72, just->horizontal));
    g.push_back(Group::point(11, two_points ? second : at));
    if (just->vertical) g.push_back(Group::integer(73, just->vertical));
  }
  make(g);
  journal::keep_variable("TEXTSIZE");
  set_real_variable("TEXTSIZE", height);
}

Task insert_command() {
  dwg::Drawing& d = drawing();
  Answer n = co_await ask(word_request("Enter block name: ", {}, false, true));
  std::string name = n.text;
  RecordId block = d.block(name);
  if (block == dwg::NO_RECORD || name.empty() || name[0] == '*') throw CommandFailed{"Block \"" + name + "\" not found."};
  Point base = point_of(entity_groups(block), 10);
  double scale = 1, rotation = 0;
  bool scale_given = false, rotation_given = false;
  Point at;
  for (;;) {
    Answer a = co_await ask(point_request("Specify insertion point or [Scale/Rotate]: ", "Scale Rotate"));
    if (a.is("Scale")) {
      scale = (co_await ask(positive(number_request(Request::Real, "Specify scale factor for XYZ axes <1>: ", {}, {}, true))))
                  .real;
      if (scale == 0) scale = 1;
      scale_given = true;
    } else if (a.is("Rotate")) {
      rotation = (co_await ask(number_request(Request::Angle, "Specify rotation angle <0>: ", {}, {}, true))).real;
      rotation_given = true;
    } else {
      at = a.point;
      break;
    }
  }
  set_last_point(at);
  double xs = scale, ys = scale;
  if (!scale_given) {
    Answer x = co_await ask(number_request(Request::Real, "Enter X scale factor <1>: ", {}, {}, true));
    if (x.kind == Answer::Real) xs = x.real;
    if (xs == 0) throw CommandFailed{"The scale factor cannot be zero."};
    Answer y = co_await ask(number_request(Request::Real, "Enter Y scale factor <use X scale factor>: ", {}, {}, true));
    ys = y.kind == Answer::Real ? y.real : xs;
    if (ys == 0) throw CommandFailed{"The scale factor cannot be zero."};
  }
  if (!rotation_given) {
    Answer r = co_await ask(number_request(Request::Angle, "Specify rotation angle <0>: ", at, {}, true));
    if (r.kind == Answer::Real) rotation = r.real;
  }
  // The attribute values, asked in the order of the definitions.
  Affine map = Affine::translation(at)
                   .after(Affine::rotation({}, rotation))
                   .after(Affine::scaling(xs, ys, xs))
                   .after(Affine::translation({-base.x, -base.y, -base.z}));
  std::vector<Groups> attributes;
  bool heading = false;
  for (RecordId e : d.block_entities(name)) {
    if (d.record(e).type() != "ATTDEF") continue;
    Groups def = entity_groups(e);
    std::string value = text_of(def, 1);
    if (!(integer_of(def, 70) & 2)) {  // a constant attribute is not asked
      if (!heading) note("Enter attribute values");
      heading = true;
      Answer v = co_await ask(text_request(attribute_question(def, value)));
      if (!v.text.empty()) value = v.text;
    }
    attributes.push_back(attribute_of(def, value, map));
  }
  Groups g{Group::text(0, "INSERT"), Group::text(2, name), Group::point(10, at)};
  if (!attributes.empty()) g.insert(g.begin() + 1, Group::integer(66, 1));
  if (xs != 1 || ys != 1) {
    g.push_back(Group::real(41, xs));
    g.push_back(Group::real(42, ys));
    g.push_back(Group::real(43, xs));
  }
  if (rotation != 0) g.push_back(Group::real(50, degrees(normal_angle(rotation))));
  make(g);
  if (attributes.empty()) co_return;
  for (Groups& a : attributes) make(a);
  make({Group::text(0, "SEQEND")});
}

}  // namespace fesk::cmd
