/*
 * Sorts a path into a source kind by asking the file system first, and looks at the extension only
 * for regular files.
 */
#include "app/startup/StartupTarget.h"

#include <sys/stat.h>

#include "platform/text/Utf.h"

namespace quarnel::app {

namespace {

// Only text is folded, and only A to Z, so the suffix must be given in lower case: "X.CSV" matches
// ".csv".
bool EndsWithIgnoringCase(const std::u16string& text, std::u16string_view suffix) {
  if (suffix.size() > text.size()) return false;
  for (size_t i = 0; i < suffix.size(); ++i) {
    char16_t c = text[text.size() - suffix.size() + i];
    if (c >= u'A' && c <= u'Z') c = char16_t(c + 32);
    if (c != suffix[i]) return false;
  }
  return true;
}

}  // namespace

TStartupTargetKind ClassifyStartupTarget(const std::u16string& path) {
  if (path.empty()) return TStartupTargetKind::Nothing;
  struct stat st {};
  // stat follows links, so a link to a folder is a Folder; a dangling link gives Nothing.
  if (::stat(platform::Utf16ToUtf8(path).c_str(), &st) != 0) return TStartupTargetKind::Nothing;
  // Tested before the extensions, so a folder named "old.csv" is still a Folder.
  if (S_ISDIR(st.st_mode)) return TStartupTargetKind::Folder;
  if (!S_ISREG(st.st_mode)) return TStartupTargetKind::Nothing;
  if (EndsWithIgnoringCase(path, u".mft")) return TStartupTargetKind::DumpFile;
  if (EndsWithIgnoringCase(path, u".csv") || EndsWithIgnoringCase(path, u".tsv"))
    return TStartupTargetKind::CsvFile;
  return TStartupTargetKind::Nothing;
}

}  // namespace quarnel::app
