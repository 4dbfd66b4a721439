#pragma once
// NTFS times (FILETIME: 100-ns ticks since 1601-01-01 00:00 UTC) as TDateTime values.

#include <cstdint>

#include "engine/records/TMFT_RECORD.h"

namespace quarnel::engine {

// UTC date-time to the millisecond. Days before 1899-12-30 carry their time of day as a
// fraction below the whole day (-1.25 is 1899-12-29 06:00), as TDateTime does. A value no
// calendar can hold (at or above 2^63 ticks) gives 1601-01-01 00:00.
TDateTime FileTimeToDateTime(uint64_t fileTime);

}  // namespace quarnel::engine
