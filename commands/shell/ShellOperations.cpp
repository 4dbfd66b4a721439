/*
 * Turns the paths a view shows into items holding exact file-name bytes and a URI, then hands
 * those to the desktop shell, the clipboard, the file manager or a program launcher. Everything
 * but starting a program goes through PathToPidl, which drops whatever is not absolute or does not
 * exist. A delete runs from DeleteFiles, which asks, sets up progress and reports, down to
 * DeletePidls, which does the work and keeps the counts. A progress callback carries the running
 * count up and the wish to stop back down.
 */
#include "commands/shell/ShellOperations.h"

#include <sys/stat.h>

#include <QClipboard>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProgressDialog>

#include "app/ui/MessageBox.h"
#include "commands/shell/TDesktopShell.h"
#include "commands/shell/TProgramLauncher.h"
#include "platform/text/Utf.h"

namespace quarnel::commands {

namespace {

// Paths named in one message box; the rest are counted.
constexpr int kPathsInMessage = 10;

std::string BytesOf(const QString& path) { return platform::Utf16ToUtf8(path.toStdU16String()); }

// lstat looks at the link itself, so a link whose target is gone still exists and can be deleted.
bool Exists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

// Without a translator in the context the English text is shown as it stands.
QString Tr(const TShellContext& c, const char* english) {
  return c.Translate ? c.Translate(english) : QString::fromUtf8(english);
}

// Each line starts with a line break, so the list can be appended straight to a question. With 13
// lines the first 10 are named and the last line says "Not listed: 3".
QString ListForMessage(const TShellContext& c, const QStringList& lines) {
  QString text;
  for (int i = 0; i < lines.size() && i < kPathsInMessage; ++i) text += QLatin1Char('\n') + lines[i];
  if (lines.size() > kPathsInMessage)
    text += QLatin1Char('\n') + Tr(c, "Not listed:") + QLatin1Char(' ') +
            QString::number(lines.size() - kPathsInMessage);
  return text;
}

platform::TShell& ShellOf(const TShellContext& c) { return c.shell ? *c.shell : platform::Shell(); }

// Appears once a delete has run for a moment, so quick ones do not flash a window; Cancel
// stops the delete between two entries. Modal, so nothing else starts meanwhile.
class TDeleteProgressWindow {
public:
  // Timing starts here, so the window should be made just before the delete begins. The context is
  // kept by reference and must outlive this object.
  TDeleteProgressWindow(const TShellContext& context, bool recycle) : context_(context), recycle_(recycle) {
    clock_.start();
  }
  // Returns false once Cancel was pressed. It runs only when the delete reports progress, so the
  // dialog can neither appear nor react between two reports.
  bool Tick(uint64_t done) {
    constexpr qint64 kShowAfterMs = 400;
    if (!dialog_ && clock_.elapsed() >= kShowAfterMs) {
      // Minimum and maximum both 0 give a busy indicator, because the total number of entries is
      // not known beforehand.
      dialog_ = std::make_unique<QProgressDialog>(QString(), Tr(context_, "Cancel"), 0, 0, context_.owner);
      dialog_->setWindowModality(context_.owner ? Qt::WindowModal : Qt::ApplicationModal);
      dialog_->setMinimumDuration(0);
      dialog_->show();
    }
    if (!dialog_) return true;
    dialog_->setLabelText(Tr(context_, recycle_ ? "Moving to the Trash:" : "Deleting:") + QLatin1Char(' ') +
                          QString::number(done));
    // The delete runs on the GUI thread; without this the dialog would not be painted and a click
    // on Cancel would not arrive before the next line looks for it.
    QCoreApplication::processEvents();
    return !dialog_->wasCanceled();
  }

private:
  const TShellContext& context_;
  bool recycle_;
  QElapsedTimer clock_;
  std::unique_ptr<QProgressDialog> dialog_;
};

}  // namespace

std::optional<TShellItem> PathToPidl(const QString& path) {
  if (path.isEmpty() || path[0] != QLatin1Char('/')) return std::nullopt;
  std::string bytes = BytesOf(path);
  if (!Exists(bytes)) return std::nullopt;
  // The URI has to be built before the next line moves the bytes away.
  QString uri = FileUri(bytes);
  return TShellItem{std::move(bytes), std::move(uri)};
}

TShellItems ItemsFromPaths(const QStringList& paths) {
  TShellItems items;
  for (const QString& p : paths)
    if (auto item = PathToPidl(p)) items.push_back(std::move(*item));
  return items;
}

TDeleteSummary DeletePidls(const TShellItems& items, bool permanent, const TShellContext& context,
                           QStringList& failures) {
  TDeleteSummary summary;
  // Asking is the caller's job, so whatever gets here counts as agreed.
  summary.confirmed = true;
  platform::TShell& shell = ShellOf(context);
  uint64_t done = 0, doneBefore = 0;
  // The walk counts from 0 for every item; the caller sees one running count.
  const platform::TShell::TKeepGoing keepGoing = [&](uint64_t removed) {
    // If the first folder's last report was 5, doneBefore is 5 afterwards and a report of 1 from
    // the second item reaches the caller as 6.
    done = doneBefore + removed;
    if (!context.progress(done)) summary.cancelled = true;
    return !summary.cancelled;
  };
  for (const TShellItem& item : items) {
    if (summary.cancelled) break;
    // A selection may hold a folder and something inside it: gone with the folder is gone.
    if (!Exists(item.path)) {
      ++summary.deleted;
      continue;
    }
    const platform::TShellResult r =
        permanent ? shell.DeletePermanently(item.path, context.protectedRoots,
                                            context.progress ? keepGoing : platform::TShell::TKeepGoing())
                  : shell.MoveToTrash(item.path);
    // A stop during the walk counts this item as failed whatever the shell answered, since part of
    // it may remain. No text is added to failures, so that list can be shorter than the failed
    // count.
    if (summary.cancelled) {
      ++summary.failed;
      break;
    }
    if (r.ok) {
      ++summary.deleted;
    } else {
      ++summary.failed;
      failures << QString::fromStdU16String(platform::Utf8ToUtf16(r.error));
    }
    // Trash moves are one step per item; a permanent delete counts its entries.
    doneBefore = done = permanent ? done : doneBefore + 1;
    // The item just moved is already counted as deleted; a stop here only keeps the loop from
    // starting the next one.
    if (!permanent && context.progress && !context.progress(done)) summary.cancelled = true;
  }
  return summary;
}

TDeleteSummary DeleteFiles(const QStringList& paths, bool recycle, bool confirm, bool silent,
                           const TShellContext& context) {
  const TShellItems items = ItemsFromPaths(paths);
  TDeleteSummary summary;
  // With nothing left to delete no question is asked and confirmed stays false, which
  // DeleteFilesLegacy answers with 1.
  if (items.empty()) return summary;
  if (confirm) {
    QStringList shown;
    for (const TShellItem& item : items) shown << QString::fromStdU16String(platform::Utf8ToUtf16(item.path));
    const bool one = items.size() == 1;
    const QString question = recycle ? (one ? Tr(context, "Move this item to the Trash?")
                                            : Tr(context, "Move these items to the Trash?"))
                             : one   ? Tr(context, "Delete this item permanently? It cannot be restored.")
                                   : Tr(context, "Delete these items permanently? They cannot be restored.");
    summary.asked = true;
    if (app::TaskMessageDlg(context.owner, question + QLatin1Char('\n') + ListForMessage(context, shown),
                            app::TMsgDlgType::mtConfirmation, app::mbYes | app::mbNo) != app::mrYes)
      return summary;
  }
  QStringList failures;
  // The caller's context is const, so the window's callback goes into a copy. A callback the
  // caller supplied is kept and no window is made.
  TShellContext withProgress = context;
  std::unique_ptr<TDeleteProgressWindow> window;
  if (!withProgress.progress && !silent) {
    window = std::make_unique<TDeleteProgressWindow>(context, recycle);
    withProgress.progress = [&window](uint64_t done) { return window->Tick(done); };
  }
  const TDeleteSummary done = DeletePidls(items, !recycle, withProgress, failures);
  // Closes the progress dialog before the failure box opens; the callback that refers to it is not
  // called after this point.
  window.reset();
  summary.confirmed = true;
  summary.deleted = done.deleted;
  summary.failed = done.failed;
  summary.cancelled = done.cancelled;
  if (!failures.isEmpty())
    app::TaskMessageDlg(context.owner,
                        Tr(context, "These items could not be deleted:") + QLatin1Char('\n') +
                            ListForMessage(context, failures),
                        app::TMsgDlgType::mtError, app::mbOK);
  return summary;
}

int DeleteFilesLegacy(const QStringList& paths, bool recycle, bool confirm, bool silent,
                      const TShellContext& context) {
  const TDeleteSummary s = DeleteFiles(paths, recycle, confirm, silent, context);
  return s.confirmed && !s.cancelled && s.failed == 0 ? 0 : 1;
}

std::unique_ptr<QMimeData> MakeFileClipboardData(const TShellItems& items, bool cut) {
  if (items.empty()) return nullptr;
  // For items with URIs A and B a copy gives "copy\nA\nB" here, with no break at the end, while
  // the URI list ends each entry with CR LF.
  QByteArray uriList, gnome = cut ? "cut" : "copy";
  for (const TShellItem& item : items) {
    const QByteArray uri = item.uri.toLatin1();
    uriList += uri + "\r\n";
    gnome += '\n' + uri;
  }
  auto data = std::make_unique<QMimeData>();
  data->setData(QStringLiteral("text/uri-list"), uriList);
  data->setData(QStringLiteral("x-special/gnome-copied-files"), gnome);
  if (cut) data->setData(QStringLiteral("application/x-kde-cutselection"), "1");
  return data;
}

void CopyPidlsToClipboard(const TShellItems& items, bool cut) {
  std::unique_ptr<QMimeData> data = MakeFileClipboardData(items, cut);
  if (!data) return;
  QGuiApplication::clipboard()->setMimeData(data.release());  // the clipboard owns it
}

void PutFilesOnClipboard(const QStringList& paths, bool cut) {
  CopyPidlsToClipboard(ItemsFromPaths(paths), cut);
}

bool OpenFolderAndSelectItem(const QString& path, const QDBusConnection& bus) {
  const auto item = PathToPidl(path);
  return item && FileManagerShowItems(bus, {item->path});
}

bool ShellExecuteUnelevated(const QString& file, const QStringList& parameters, const QString& directory,
                            const QString& verb) {
  if (!verb.isEmpty() && verb.compare(QLatin1String("open"), Qt::CaseInsensitive) != 0) return false;
  if (file.isEmpty() || file[0] != QLatin1Char('/')) return false;
  // A directory name that cannot be converted only loses the working directory, whereas an
  // unusable program or file name below makes the call return false before anything is started.
  const std::optional<QString> dir =
      directory.isEmpty() ? std::optional<QString>() : QtFileName(BytesOf(directory));
  const QString workingDirectory = dir.value_or(QString());
  if (!parameters.isEmpty()) {
    const auto program = QtFileName(BytesOf(file));
    return program && ProgramLauncher().StartDetached(*program, parameters, workingDirectory);
  }
  // Without parameters the file is not run itself: its converted name becomes the single argument
  // of xdg-open, which picks the application.
  const auto argument = DefaultApplicationArgument(BytesOf(file));
  return argument &&
         ProgramLauncher().StartDetached(QStringLiteral("xdg-open"), {*argument}, workingDirectory);
}

}  // namespace quarnel::commands
