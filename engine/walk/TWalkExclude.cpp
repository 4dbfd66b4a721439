#include "engine/walk/TWalkExclude.h"

namespace quarnel::engine {

// Until the filter language is linked in, nothing is excluded while walking.
TWalkExclude::TWalkExclude(const std::u16string&, bool fullPath) : FFullPath(fullPath) {}

TWalkExclude::~TWalkExclude() = default;

bool TWalkExclude::Excluded(const TMFT_RECORD&) { return false; }

bool WalkFilterFullPath(const std::u16string&, const std::u16string&, bool fullPath) { return fullPath; }

}  // namespace quarnel::engine
