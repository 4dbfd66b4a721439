#pragma once
// Stored dates are UTC; the views and exports show them in local time with the zone rules
// of that date (not of today), as the C library knows them from TZ or /etc/localtime.
// Thread-safe.

#include "engine/records/TMFT_RECORD.h"

namespace quarnel::mainwindow {

// 0 when the date cannot be converted: negative, before 1601, after 9999, not a number, or
// outside what the zone conversion handles.
engine::TDateTime UTCToLocalTime(engine::TDateTime utc);

}  // namespace quarnel::mainwindow
