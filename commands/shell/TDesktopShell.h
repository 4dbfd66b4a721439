#pragma once
// The desktop behind platform::TShell: the default application (xdg-open), the file manager
// over D-Bus (org.freedesktop.FileManager1), the freedesktop Trash, the permanent delete walk
// and a terminal. Programs start through ProgramLauncher(), so tests record them instead.
// GUI thread.
//
// Paths are byte paths. Qt's file layer cannot name a file whose name is not valid UTF-8, so
// such a path is handed to other programs as a file URI (ASCII only) and is refused where
// only a Qt file name would do (a working directory). The Trash works on the bytes.

#include <QDBusConnection>
#include <QString>
#include <QStringList>
#include <optional>

#include "platform/shell/TShell.h"

namespace quarnel::commands {

// "file:///a/b%20c": every byte but letters, digits, "-._~" and "/" escaped; ASCII only.
QString FileUri(const std::string& path);

// The path as Qt names it; none when it holds bytes that are not valid UTF-8.
std::optional<QString> QtFileName(const std::string& path);

// The file manager, asked to show these items selected in their folders. True when it
// accepted the call.
bool FileManagerShowItems(const QDBusConnection& bus, const std::vector<std::string>& paths);

class TDesktopShell : public platform::TShell {
public:
  explicit TDesktopShell(QDBusConnection bus = QDBusConnection::sessionBus()) : bus_(std::move(bus)) {}

  platform::TShellResult Open(const std::string& path) override;
  // The file manager with the items selected, else the first item's folder opened.
  platform::TShellResult ShowInFolder(const std::vector<std::string>& paths) override;
  platform::TShellResult MoveToTrash(const std::string& path) override;
  platform::TShellResult DeletePermanently(const std::string& path,
                                           const std::vector<std::string>& protectedRoots,
                                           const TKeepGoing& keepGoing = {}) override;
  // $TERMINAL, else x-terminal-emulator, started in the folder.
  platform::TShellResult OpenTerminal(const std::string& folder) override;
  // Only the file manager's own properties window; failure lets the caller show its own.
  platform::TShellResult ShowProperties(const std::vector<std::string>& paths) override;

private:
  QDBusConnection bus_;
};

// The argument that names path to xdg-open: the path itself, or its file URI when the name is
// not valid UTF-8. None for a relative path (it could pass for an option).
std::optional<QString> DefaultApplicationArgument(const std::string& path);

}  // namespace quarnel::commands
