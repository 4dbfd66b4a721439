#pragma once
// A parsed filter: groups that must all match (TFilters_AND), each a list of alternatives of
// which one must match (TFilters_OR). No groups: every record matches; a group without items
// matches none. A value type: copies share the compiled expressions, which are read-only.

#include <vector>

#include "engine/filter/TFilterItem.h"

namespace quarnel::engine {

using TFilters_OR = std::vector<TFilterItem>;
using TFilters_AND = std::vector<TFilters_OR>;

}  // namespace quarnel::engine
