#pragma once
// Whether two sources chosen for one scan overlap: the same place, or one inside the other.
// Paths are compared as the file system names them (canonical when they exist), without
// trailing separators, case-sensitively; "/" holds every path. Pure; any thread.

#include <QString>
#include <optional>
#include <utility>
#include <vector>

namespace quarnel::mainwindow {

// The path a comparison uses: canonical when the path exists, else cleaned; no trailing "/"
// except for the root itself.
QString NestingKey(const QString& path);

// True when inner lies inside outer or is the same place (keys from NestingKey).
bool LiesWithin(const QString& innerKey, const QString& outerKey);

// The first pair (a, b), a in order and b any other, whose a lies within b; none when the
// paths are apart.
std::optional<std::pair<size_t, size_t>> FindNestedPair(const std::vector<QString>& paths);

}  // namespace quarnel::mainwindow
