/*
 * Reduces each path to a key and then compares keys as plain text, so the file system is consulted
 * only while the keys are made.
 */
#include "mainwindow/SourceNesting.h"

#include <QDir>
#include <QFileInfo>

namespace quarnel::mainwindow {

QString NestingKey(const QString& path) {
  // A Windows-made path (C:\Data, from a dump or a CSV list) is compared by its parts too.
  if (path.size() >= 2 && path[1] == u':' && path[0].isLetter()) {
    QString key = path;
    key.replace(u'\\', u'/');
    while (key.size() > 3 && key.endsWith(u'/')) key.chop(1);
    // A bare "C:" becomes "C:/", the same key that "C:\" gets.
    return key.size() == 2 ? key + u'/' : key;
  }
  const QFileInfo info(path);
  QString key = info.exists() ? info.canonicalFilePath() : QDir::cleanPath(path);
  while (key.size() > 1 && key.endsWith(u'/')) key.chop(1);
  return key;
}

bool LiesWithin(const QString& innerKey, const QString& outerKey) {
  if (innerKey == outerKey) return true;
  // The closing slash keeps "/data2" from counting as inside "/data".
  const QString prefix = outerKey.endsWith(u'/') ? outerKey : outerKey + u'/';
  return innerKey.startsWith(prefix, Qt::CaseSensitive);
}

std::optional<std::pair<size_t, size_t>> FindNestedPair(const std::vector<QString>& paths) {
  std::vector<QString> keys;
  keys.reserve(paths.size());
  for (const QString& p : paths) keys.push_back(NestingKey(p));
  // LiesWithin looks one way only, so both orders are tried: "/a", "/a/b" gives (1, 0).
  for (size_t a = 0; a < keys.size(); ++a)
    for (size_t b = 0; b < keys.size(); ++b)
      if (a != b && LiesWithin(keys[a], keys[b])) return std::pair(a, b);
  return std::nullopt;
}

}  // namespace quarnel::mainwindow
