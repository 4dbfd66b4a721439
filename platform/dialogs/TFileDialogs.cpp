/*
 * Holds the process-wide chooser pointer; FileDialogs() falls back to a built-in object that
 * answers Unavailable while none is set.
 */
#include "platform/dialogs/TFileDialogs.h"

namespace quarnel::platform {

namespace {

TUnavailableFileDialogs gUnavailable;
TFileDialogs* gDialogs = nullptr;

}  // namespace

TFileDialogs& FileDialogs() { return gDialogs ? *gDialogs : gUnavailable; }
void SetFileDialogs(TFileDialogs* dialogs) { gDialogs = dialogs; }

}  // namespace quarnel::platform
