// Command input from the module: ads_command and ads_cmd hand their items
// to the command engine; and the redraw and temporary-vector services,
// which fesk, showing nothing, accepts.
#include <cstdarg>
#include <optional>
#include <vector>

#include "host/commands/engine.h"
#include "zizezo/ads.h"

namespace {

using fesk::cmd::Fed;
using fesk::cmd::Item;

// One typed value of a command list, as ads_command and ads_cmd give it.
struct Value {
  int type = RT_NONE;
  const char* text = nullptr;
  long integer = 0;
  double real = 0;
  const double* point = nullptr;
  const std::int32_t* name = nullptr;
};

void set_name(Item& item, const std::int32_t* name) {
  if (!name) return;
  item.name[0] = name[0];
  item.name[1] = name[1];
}

Item point_item(const Value& v) {
  Item item;
  item.kind = v.type == RT_3DPOINT ? Item::Point3 : Item::Point2;
  if (v.point) item.point = {v.point[0], v.point[1], v.type == RT_3DPOINT ? v.point[2] : 0};
  return item;
}

// The values as items: (LB ENTITY point LE) is an entity point; any other
// list, or a value of a type that is no item, makes the whole list empty,
// as the module's own conversion does.  nullopt for a list refused.
std::optional<std::vector<Item>> items_of(const std::vector<Value>& values) {
  std::vector<Item> items;
  for (std::size_t i = 0; i < values.size(); ++i) {
    const Value& v = values[i];
    Item item;
    switch (v.type) {
      case RT_STR:
        item.text = v.text ? v.text : "";
        break;
      case RT_SHORT:
      case RT_LONG:
        item.kind = Item::Integer;
        item.integer = v.integer;
        break;
      case RT_REAL:
        item.kind = Item::Real;
        item.real = v.real;
        break;
      case RT_POINT:
      case RT_3DPOINT: item = point_item(v); break;
      case RT_ENTITY:
      case RT_SELSET:
        item.kind = v.type == RT_ENTITY ? Item::Entity : Item::Selection;
        set_name(item, v.name);
        break;
      case RT_LB: {
        bool entity_point = i + 3 < values.size() && values[i + 1].type == RT_ENTITY &&
                            (values[i + 2].type == RT_POINT || values[i + 2].type == RT_3DPOINT) &&
                            values[i + 3].type == RT_LE;
        if (!entity_point) return std::nullopt;
        item = point_item(values[i + 2]);
        item.kind = Item::EntityPoint;
        set_name(item, values[i + 1].name);
        i += 3;
        break;
      }
      default: return std::nullopt;
    }
    items.push_back(std::move(item));
  }
  return items;
}

int status_of(Fed fed) {
  switch (fed) {
    case Fed::Taken: return RTNORM;
    case Fed::Cancelled: return RTCAN;
    case Fed::Rejected: return RTREJ;
    case Fed::BadInput:
    case Fed::UnknownCommand: return RTERROR;
  }
  return RTERROR;
}

int send(const std::vector<Value>& values) {
  std::optional<std::vector<Item>> items = items_of(values);
  if (!items) return RTREJ;
  return status_of(fesk::cmd::feed(*items));
}

}  // namespace

extern "C" {

OXA_EXPORT int ads_command(int type, ...) {
  std::vector<Value> values;
  va_list args;
  va_start(args, type);
  for (int t = type; t != RT_NONE; t = va_arg(args, int)) {
    Value v;
    v.type = t;
    switch (t) {
      case RT_STR: v.text = va_arg(args, const char*); break;
      case RT_SHORT:
      case RT_LONG: v.integer = va_arg(args, int); break;
      case RT_REAL: v.real = va_arg(args, double); break;
      case RT_POINT:
      case RT_3DPOINT: v.point = va_arg(args, const double*); break;
      case RT_ENTITY:
      case RT_SELSET: v.name = va_arg(args, const std::int32_t*); break;
      case RT_LB:
      case RT_LE: break;
      default:
        // A type of no known size: what follows cannot be read.
        va_end(args);
        return RTREJ;
    }
    values.push_back(v);
  }
  va_end(args);
  return send(values);
}

OXA_EXPORT int ads_cmd(const resbuf* items) {
  std::vector<Value> values;
  for (const resbuf* rb = items; rb; rb = rb->next) {
    Value v;
    v.type = rb->type;
    switch (rb->type) {
      case RT_STR: v.text = rb->value.string; break;
      case RT_SHORT: v.integer = rb->value.short_int; break;
      case RT_LONG: v.integer = rb->value.long_int; break;
      case RT_REAL: v.real = rb->value.real; break;
      case RT_POINT:
      case RT_3DPOINT: v.point = rb->value.point; break;
      case RT_ENTITY:
      case RT_SELSET: v.name = rb->value.name; break;
      case RT_NONE: continue;
      default: break;
    }
    values.push_back(v);
  }
  return send(values);
}

OXA_EXPORT int ads_redraw(const ads_name, int) { return RTNORM; }
OXA_EXPORT int ads_grvecs(const resbuf*, ads_matrix) { return RTNORM; }

}  // extern "C"
