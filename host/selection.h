// fesk's selection sets, for the native tests: how many there can be at a
// time, and how many are held now.
#pragma once
#include <cstddef>
#include <vector>

#include "host/dwg/drawing.h"

namespace fesk {

constexpr std::size_t MAX_SELECTION_SETS = 128;
std::size_t selection_sets_held();

// The selection a command made becomes the previous one ("P").
void set_previous_selection(const std::vector<dwg::RecordId>& entities);

}  // namespace fesk
