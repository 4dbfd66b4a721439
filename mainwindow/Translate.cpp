/*
 * Sends texts through one replaceable, process-wide lookup; while that is empty, Translate decodes
 * the English text as UTF-8 and returns it.
 */
#include "mainwindow/Translate.h"

namespace quarnel::mainwindow {

namespace {
std::function<QString(const char*)>& Lookup() {
  static std::function<QString(const char*)> lookup;
  return lookup;
}
}  // namespace

QString Translate(const char* english) {
  const auto& lookup = Lookup();
  return lookup ? lookup(english) : QString::fromUtf8(english);
}

void SetTranslateFunction(std::function<QString(const char*)> lookup) { Lookup() = std::move(lookup); }

}  // namespace quarnel::mainwindow
