// Between the module's result-buffer chains and the drawing's records: the
// names of records as the module sees them, the value each group code
// carries in a record, and records turned into chains and back.
#pragma once
#include <string>
#include <vector>

#include "host/dwg/drawing.h"
#include "zizezo/ads.h"

namespace fesk {

// ---- names ---------------------------------------------------------------
//
// A record is named by (id + 1, serial of the drawing): never both zero,
// and a name kept from an earlier drawing names nothing in this one.
void record_name(dwg::RecordId id, ads_name out);
// The record a name stands for, erased ones included; NO_RECORD for a name
// of no record (null, another drawing's, out of range, purged).
dwg::RecordId named_record(const ads_name name);
// The same for a name that must stand for a live record.
dwg::RecordId live_record(const ads_name name);
void clear_name(ads_name out);

// ---- records ---------------------------------------------------------------

// What the value of a record of each type holds.
enum class ValueHold { None, Text, Real, Point, Short, Long, Name, Binary };
ValueHold value_hold(int type);

// Angles (groups 50 to 58) are degrees in the drawing, as DXF keeps them,
// and radians in chains, as programs use them: the real of a group as a
// chain carries it, and a chain's real as the group keeps it.
double chain_real(int code, double stored);
double stored_real(int code, double given);

// Builds a chain record by record; the chain is the caller's once taken,
// else released with the builder.  Every add answers false when the heap
// has run out (the chain then stays as it was).
class ChainBuilder {
 public:
  ChainBuilder() = default;
  ChainBuilder(const ChainBuilder&) = delete;
  ChainBuilder& operator=(const ChainBuilder&) = delete;
  ~ChainBuilder();

  bool add_text(int type, const std::string& text);
  bool add_real(int type, double value);
  bool add_point(int type, const dwg::Point& p);
  bool add_short(int type, int value);
  bool add_long(int type, std::int32_t value);
  bool add_name(int type, const ads_name name);
  bool add_empty(int type);
  // A group of the drawing as the record of its code; groups whose value
  // the chain cannot carry are left out (true).
  bool add_group(const dwg::Drawing& d, const dwg::Group& g);
  resbuf* take();

 private:
  resbuf* add(int type);
  resbuf* first_ = nullptr;
  resbuf* last_ = nullptr;
  bool failed_ = false;
};

// A chain's records as drawing groups: names become the handles of their
// records, points keep their three coordinates.  False with the reason
// for a record that is no group, or a name of no record with a handle.
bool groups_of_chain(const dwg::Drawing& d, const resbuf* chain, std::vector<dwg::Group>& out, std::string& why);

}  // namespace fesk
