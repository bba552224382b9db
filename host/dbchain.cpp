// Between result-buffer chains and the drawing's records.
#include "host/dbchain.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/document.h"

namespace fesk {

// ---- names ---------------------------------------------------------------

void record_name(dwg::RecordId id, ads_name out) {
  out[0] = static_cast<std::int32_t>(id + 1);
  out[1] = static_cast<std::int32_t>(drawing_serial());
}

void clear_name(ads_name out) { out[0] = out[1] = 0; }

dwg::RecordId named_record(const ads_name name) {
  if (!name || name[0] <= 0 || static_cast<std::uint32_t>(name[1]) != drawing_serial()) return dwg::NO_RECORD;
  auto id = static_cast<dwg::RecordId>(name[0] - 1);
  const dwg::Drawing& d = drawing();
  if (id >= d.record_count() || d.record(id).purged) return dwg::NO_RECORD;
  return id;
}

dwg::RecordId live_record(const ads_name name) {
  dwg::RecordId id = named_record(name);
  return id != dwg::NO_RECORD && drawing().live(id) ? id : dwg::NO_RECORD;
}

// ---- value types -------------------------------------------------------------

namespace {

bool in(int code, int lo, int hi) { return code >= lo && code <= hi; }

ValueHold result_type_hold(int type) {
  switch (type) {
    case RT_REAL: case RT_ANG: case RT_ORINT: return ValueHold::Real;
    case RT_POINT: case RT_3DPOINT: return ValueHold::Point;
    case RT_SHORT: return ValueHold::Short;
    case RT_LONG: return ValueHold::Long;
    case RT_STR: return ValueHold::Text;
    case RT_ENTITY: case RT_SELSET: return ValueHold::Name;
    default: return ValueHold::None;
  }
}

// A group code from 0 to 999, as the module reads it from the host and
// writes it for the host.
ValueHold plain_hold(int code) {
  if (in(code, 0, 9) || code == 999 || code == 100 || code == 102 || code == 105 || in(code, 300, 319))
    return ValueHold::Text;
  if (in(code, 10, 19) || in(code, 210, 239)) return ValueHold::Point;
  if (in(code, 20, 59) || in(code, 140, 147)) return ValueHold::Real;
  if (in(code, 60, 79) || in(code, 170, 178) || in(code, 270, 276) || in(code, 280, 289)) return ValueHold::Short;
  if (in(code, 90, 99)) return ValueHold::Long;
  if (in(code, 320, 369)) return ValueHold::Name;
  return ValueHold::None;
}

}  // namespace

ValueHold value_hold(int type) {
  if (type >= RT_FIRST_RESULT_TYPE) return result_type_hold(type);
  if (type == -1 || type == -2) return ValueHold::Name;
  if (type == -4) return ValueHold::Text;
  if (type < 0) return ValueHold::None;
  if (type == 1071) return ValueHold::Long;
  if (type == 1004) return ValueHold::Binary;
  if (type >= 1000) return plain_hold(type - 1000);
  return plain_hold(type);
}

// ---- building chains -----------------------------------------------------------

ChainBuilder::~ChainBuilder() { ads_relrb(first_); }

resbuf* ChainBuilder::add(int type) {
  if (failed_) return nullptr;
  resbuf* rb = ads_newrb(type);
  if (!rb) {
    failed_ = true;
    return nullptr;
  }
  (first_ ? last_->next : first_) = rb;
  last_ = rb;
  return rb;
}

bool ChainBuilder::add_text(int type, const std::string& text) {
  char* copy = static_cast<char*>(acad_malloc(text.size() + 1));
  if (!copy) return !(failed_ = true);
  std::memcpy(copy, text.c_str(), text.size() + 1);
  resbuf* rb = add(type);
  if (!rb) {
    acad_free(copy);
    return false;
  }
  rb->value.string = copy;
  return true;
}

bool ChainBuilder::add_real(int type, double value) {
  resbuf* rb = add(type);
  if (rb) rb->value.real = value;
  return rb != nullptr;
}

bool ChainBuilder::add_point(int type, const dwg::Point& p) {
  resbuf* rb = add(type);
  if (rb) {
    rb->value.point[0] = p.x;
    rb->value.point[1] = p.y;
    rb->value.point[2] = p.z;
  }
  return rb != nullptr;
}

bool ChainBuilder::add_short(int type, int value) {
  resbuf* rb = add(type);
  if (rb) rb->value.short_int = static_cast<short>(value);
  return rb != nullptr;
}

bool ChainBuilder::add_long(int type, std::int32_t value) {
  resbuf* rb = add(type);
  if (rb) rb->value.long_int = value;
  return rb != nullptr;
}

bool ChainBuilder::add_name(int type, const ads_name name) {
  resbuf* rb = add(type);
  if (rb) {
    rb->value.name[0] = name[0];
    rb->value.name[1] = name[1];
  }
  return rb != nullptr;
}

bool ChainBuilder::add_empty(int type) { return add(type) != nullptr; }

namespace {

std::optional<std::string> bytes_of_hex(const std::string& hex) {
  if (hex.size() % 2) return std::nullopt;
  std::string out;
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    unsigned v;
    if (std::sscanf(hex.c_str() + i, "%2x", &v) != 1) return std::nullopt;
    out.push_back(static_cast<char>(v));
  }
  return out;
}

}  // namespace

namespace {

constexpr double PI = 3.14159265358979323846;

bool is_angle(int code) { return code >= 50 && code <= 58; }

}  // namespace

double chain_real(int code, double stored) { return is_angle(code) ? stored * (PI / 180.0) : stored; }

// Degrees that came from radians are snapped to 12 significant digits, so
// that an angle read and given back unchanged (90 degrees, 1.5707963...)
// keeps the value it had rather than one a rounding away from it.
double stored_real(int code, double given) {
  if (!is_angle(code)) return given;
  double degrees = given * (180.0 / PI);
  char text[32];
  std::snprintf(text, sizeof text, "%.12g", degrees);
  double snapped = std::strtod(text, nullptr);
  return std::fabs(chain_real(code, snapped) - given) <= 1e-15 * std::fmax(1.0, std::fabs(given)) ? snapped : degrees;
}

bool ChainBuilder::add_group(const dwg::Drawing& d, const dwg::Group& g) {
  const auto* text = std::get_if<std::string>(&g.value);
  const auto* real = std::get_if<double>(&g.value);
  const auto* integer = std::get_if<std::int64_t>(&g.value);
  const auto* point = std::get_if<dwg::Point>(&g.value);
  switch (value_hold(g.code)) {
    case ValueHold::Text: return !text || add_text(g.code, *text);
    case ValueHold::Real: return !real || add_real(g.code, chain_real(g.code, *real));
    case ValueHold::Point: return !point || add_point(g.code, *point);
    case ValueHold::Short: return !integer || add_short(g.code, static_cast<int>(*integer));
    case ValueHold::Long: return !integer || add_long(g.code, static_cast<std::int32_t>(*integer));
    case ValueHold::Name: {
      std::optional<dwg::Handle> h = text ? dwg::parse_handle(*text) : std::nullopt;
      dwg::RecordId id = h && *h ? d.by_handle(*h) : dwg::NO_RECORD;
      if (id == dwg::NO_RECORD) return true;  // a null or dangling pointer
      ads_name name;
      record_name(id, name);
      return add_name(g.code, name);
    }
    case ValueHold::Binary: {
      std::optional<std::string> bytes = text ? bytes_of_hex(*text) : std::nullopt;
      if (!bytes || bytes->size() > 32767) return true;
      char* copy = static_cast<char*>(acad_malloc(bytes->size() ? bytes->size() : 1));
      if (!copy) return !(failed_ = true);
      std::memcpy(copy, bytes->data(), bytes->size());
      resbuf* rb = add(g.code);
      if (!rb) {
        acad_free(copy);
        return false;
      }
      rb->value.binary.length = static_cast<short>(bytes->size());
      rb->value.binary.bytes = copy;
      return true;
    }
    case ValueHold::None: return true;
  }
  return true;
}

resbuf* ChainBuilder::take() {
  if (failed_) return nullptr;
  resbuf* chain = first_;
  first_ = last_ = nullptr;
  return chain;
}

// ---- reading chains ------------------------------------------------------------

namespace {

std::string hex_of_bytes(const char* bytes, int length) {
  std::string out;
  char two[3];
  for (int i = 0; i < length; ++i) {
    std::snprintf(two, sizeof two, "%02X", static_cast<unsigned char>(bytes[i]));
    out += two;
  }
  return out;
}

// What the module writes for a group: as it reads it, and 16-bit integers
// for the groups it never reads back (80-89, 101-139, 148-169).
ValueHold given_hold(int code) {
  ValueHold hold = value_hold(code);
  int plain = code >= 1000 ? code - 1000 : code;
  if (hold == ValueHold::None && (in(plain, 80, 89) || in(plain, 101, 139) || in(plain, 148, 169)))
    return ValueHold::Short;
  return hold;
}

bool group_of_record(const dwg::Drawing& d, const resbuf* rb, dwg::Group& g, std::string& why) {
  g.code = rb->type;
  switch (given_hold(rb->type)) {
    case ValueHold::Text:
      if (!rb->value.string) break;
      g.value = std::string(rb->value.string);
      return true;
    case ValueHold::Real: g.value = stored_real(rb->type, rb->value.real); return true;
    case ValueHold::Point: g.value = dwg::Point{rb->value.point[0], rb->value.point[1], rb->value.point[2]}; return true;
    case ValueHold::Short: g.value = std::int64_t{rb->value.short_int}; return true;
    case ValueHold::Long: g.value = std::int64_t{rb->value.long_int}; return true;
    case ValueHold::Name: {
      dwg::RecordId id = named_record(rb->value.name);
      if (id == dwg::NO_RECORD || !d.record(id).handle) break;
      g.value = dwg::format_handle(d.record(id).handle);
      return true;
    }
    case ValueHold::Binary:
      if (rb->value.binary.length < 0 || (rb->value.binary.length && !rb->value.binary.bytes)) break;
      g.value = hex_of_bytes(rb->value.binary.bytes, rb->value.binary.length);
      return true;
    case ValueHold::None: break;
  }
  why = "bad group " + std::to_string(rb->type);
  return false;
}

}  // namespace

bool groups_of_chain(const dwg::Drawing& d, const resbuf* chain, std::vector<dwg::Group>& out, std::string& why) {
  for (const resbuf* rb = chain; rb; rb = rb->next) {
    if (rb->type == -1 || rb->type == -3) continue;
    if (rb->type >= RT_FIRST_RESULT_TYPE || rb->type < 0) {
      why = "bad group " + std::to_string(rb->type);
      return false;
    }
    dwg::Group g;
    if (!group_of_record(d, rb, g, why)) return false;
    out.push_back(std::move(g));
  }
  return true;
}

}  // namespace fesk
