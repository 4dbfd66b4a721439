#pragma once
// The lookup of the current language's catalogue. The English text is the key and also the
// answer when the catalogue has no entry (or no catalogue is loaded). A translation is only
// ever used as plain text, never as a format string.
//
// GUI thread only.

#include <QString>
#include <functional>

#include "platform/text/TextKey.h"

namespace quarnel::mainwindow {

QString Translate(const char* english);

// Replaces the lookup (the catalogue loader installs its own; tests install fakes).
// An empty function goes back to the English texts.
void SetTranslateFunction(std::function<QString(const char* english)> lookup);

}  // namespace quarnel::mainwindow
