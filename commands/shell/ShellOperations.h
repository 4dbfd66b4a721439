#pragma once
// What the item commands hand to the desktop: deleting to the Trash or for good, the file
// blocks of copy and cut, showing an item selected in the file manager and starting a
// program. Paths come as the views show them (lossless UTF-16, see platform/text/Utf.h) and
// are turned back into the exact bytes of the file names. GUI thread.
//
// Where the desktop has no dialog of its own, these ask and report themselves: a delete asks
// for confirmation and lists what could not be deleted, through the message-box service.

#include <QDBusConnection>
#include <QMimeData>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/shell/TShell.h"

class QWidget;

namespace quarnel::commands {

// One item a desktop call can act on: an existing file, folder or link. Stands for the shell's
// item identifier list; a plain value, so nothing needs freeing.
struct TShellItem {
  std::string path;  // the file name's bytes
  QString uri;       // its file URI
};
using TShellItems = std::vector<TShellItem>;

// The item of an absolute path that exists (a dangling link counts); none otherwise.
std::optional<TShellItem> PathToPidl(const QString& path);
// The items of the paths in order; a path that gives none is left out.
TShellItems ItemsFromPaths(const QStringList& paths);

struct TShellContext {
  QWidget* owner = nullptr;  // of the message boxes
  std::function<QString(const char* english)> Translate;
  // The roots of the scanned sources: never deleted for good, nor a folder above them.
  std::vector<std::string> protectedRoots;
  platform::TShell* shell = nullptr;  // nullptr: platform::Shell()
  // Called between entries with the number done so far (entries removed, or items moved to
  // the Trash); false stops the delete. Empty: DeleteFiles shows a progress window with a
  // Cancel button once the work takes a while, unless silent.
  std::function<bool(uint64_t done)> progress;
};

struct TDeleteSummary {
  bool asked = false;      // a confirmation was shown
  bool confirmed = false;  // the user agreed (or was not asked)
  int deleted = 0;         // items gone
  int failed = 0;          // items that are (at least partly) still there
  bool cancelled = false;  // stopped through the progress callback; later items untouched
};

// Deletes the items of the paths: to the Trash when recycle, else for good. With confirm, asks
// first; every failure is shown in one box at the end (a stop asked for is no failure).
// silent: no progress window.
TDeleteSummary DeleteFiles(const QStringList& paths, bool recycle, bool confirm, bool silent,
                           const TShellContext& context);
// There is only one desktop route here: the same as DeleteFiles, answered as a status
// (0 when every item went, 1 otherwise, also when the user said no).
int DeleteFilesLegacy(const QStringList& paths, bool recycle, bool confirm, bool silent,
                      const TShellContext& context);
// Deletes the items without asking, reporting to context.progress when set; failures go to
// `failures` ("path: reason"). An empty list does nothing.
TDeleteSummary DeletePidls(const TShellItems& items, bool permanent, const TShellContext& context,
                           QStringList& failures);

// The clipboard block of copy or cut: text/uri-list, x-special/gnome-copied-files ("copy" or
// "cut", then the URIs) and, for cut, application/x-kde-cutselection "1". Null for no items.
std::unique_ptr<QMimeData> MakeFileClipboardData(const TShellItems& items, bool cut);
// Puts that block on the clipboard; nothing happens for no items.
void CopyPidlsToClipboard(const TShellItems& items, bool cut);
void PutFilesOnClipboard(const QStringList& paths, bool cut);

// The file manager shows the item selected in its folder. True when it accepted the call;
// false leaves the fallback to the caller.
bool OpenFolderAndSelectItem(const QString& path, const QDBusConnection& bus = QDBusConnection::sessionBus());

// Starts through the desktop, never through a shell. verb "open" (or empty) without
// parameters: file opens in its default application. With parameters: file is the program and
// parameters its arguments, one argument each. directory: the working directory (dropped when
// its name is not valid UTF-8). Any other verb, a relative file, or a start that fails: false.
bool ShellExecuteUnelevated(const QString& file, const QStringList& parameters, const QString& directory,
                            const QString& verb);

}  // namespace quarnel::commands
