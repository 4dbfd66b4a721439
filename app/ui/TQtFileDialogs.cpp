/*
 * Puts each chooser request into a QFileDialog over the active window. The three methods only set
 * their dialog up; Answer then runs it and turns the result back into a TDialogAnswer. Paths enter
 * and leave through PathToQ and PathFromQ, while titles and filter texts go through ToQ. The
 * folder chooser's accept label is shared by the whole process and is read when a dialog is
 * configured.
 */
#include "app/ui/TQtFileDialogs.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStringList>

#include "platform/text/Utf.h"

namespace quarnel::app {

namespace {

// The length is passed, so the text may contain null characters.
QString ToQ(const std::u16string& s) { return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size())); }

// Names are bytes on Linux: the lossless conversion keeps a name that is not UTF-8 intact.
QString PathToQ(const std::string& bytes) { return ToQ(platform::Utf8ToUtf16(bytes)); }
// Has to stay the inverse of PathToQ, or a chosen name that is not UTF-8 would come back as other
// bytes.
std::string PathFromQ(const QString& path) { return platform::Utf16ToUtf8(path.toStdU16String()); }

platform::TDialogAnswer Answer(QFileDialog& dialog) {
  // exec blocks until the dialog closes. Cancelling and an empty selection both give the default
  // answer, and the check keeps constFirst off an empty list.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return {platform::TDialogAnswer::TStatus::Chosen, PathFromQ(dialog.selectedFiles().constFirst())};
}

}  // namespace

QString FileDialogFilterText(const std::vector<platform::TFileFilter>& filters) {
  QStringList parts;
  for (const auto& f : filters) {
    QStringList patterns;
    for (const auto& p : f.patterns) patterns << ToQ(p);
    parts << ToQ(f.description) + QStringLiteral(" (") + patterns.join(u' ') + u')';
  }
  // Two filters give "Text (*.txt);;All (*)"; no filters give an empty string.
  return parts.join(QStringLiteral(";;"));
}

platform::TDialogAnswer TQtFileDialogs::ChooseFolder(const std::u16string& title, const std::string& startFolder) {
  QFileDialog dialog(QApplication::activeWindow(), ToQ(title));
  ConfigureFolderDialog(dialog, startFolder.empty() ? QString() : PathToQ(startFolder));
  return Answer(dialog);
}

namespace {

// Built on first use; the reference lets the setter assign through it.
QString& FolderAcceptLabel() {
  static QString label;
  return label;
}

}  // namespace

// Affects dialogs configured afterwards, not one already open.
void SetChooseFolderAcceptLabel(const QString& label) { FolderAcceptLabel() = label; }

void ConfigureFolderDialog(QFileDialog& dialog, const QString& startFolder) {
  dialog.setFileMode(QFileDialog::Directory);
  // Qt honours ShowDirsOnly only in Directory mode.
  dialog.setOption(QFileDialog::ShowDirsOnly);
  if (!FolderAcceptLabel().isEmpty()) dialog.setLabelText(QFileDialog::Accept, FolderAcceptLabel());
  // Not the program's working folder, which means nothing to the user.
  dialog.setDirectory(!startFolder.isEmpty() && QFileInfo(startFolder).isDir() ? startFolder : QDir::homePath());
}

platform::TDialogAnswer TQtFileDialogs::OpenFile(const std::u16string& title, const std::string& startFolder,
                                                 const std::vector<platform::TFileFilter>& filters) {
  QFileDialog dialog(QApplication::activeWindow(), ToQ(title));
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setNameFilter(FileDialogFilterText(filters));
  if (!startFolder.empty()) dialog.setDirectory(PathToQ(startFolder));
  return Answer(dialog);
}

platform::TDialogAnswer TQtFileDialogs::SaveFile(const std::u16string& title, const std::string& startPath,
                                                 const std::vector<platform::TFileFilter>& filters,
                                                 const std::u16string& defaultSuffix) {
  QFileDialog dialog(QApplication::activeWindow(), ToQ(title));
  // The file mode stays at Qt's AnyFile, so a name that does not exist yet can be chosen.
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setNameFilter(FileDialogFilterText(filters));
  // Qt adds it to a name without a suffix: with "csv", "report" becomes "report.csv" and
  // "report.txt" stays.
  dialog.setDefaultSuffix(ToQ(defaultSuffix));
  // The callers ask about an existing file themselves, once.
  dialog.setOption(QFileDialog::DontConfirmOverwrite);
  // Given a full path, selectFile opens its folder and fills in the name.
  if (!startPath.empty()) dialog.selectFile(PathToQ(startPath));
  return Answer(dialog);
}

}  // namespace quarnel::app
