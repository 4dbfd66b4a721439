/*
 * Carries out desktop actions on byte paths by starting programs, calling the file manager over
 * D-Bus or using the platform's trash and delete code, and turns each outcome into a TShellResult
 * whose text is empty on success. A path is first put into a form its receiver can take, either a
 * Qt string or a percent-escaped URI. The file manager may not answer, so showing items falls back
 * to opening a folder, while the properties request just reports failure.
 */
#include "commands/shell/TDesktopShell.h"

#include <QDBusMessage>
#include <QProcess>

#include "commands/shell/TProgramLauncher.h"
#include "platform/shell/FreedesktopTrash.h"
#include "platform/shell/PermanentDelete.h"
#include "platform/text/Utf.h"

namespace quarnel::commands {

using platform::TShellResult;

namespace {

constexpr int kFileManagerTimeoutMs = 5000;
// Failures listed in one result text; the count says how many more there were.
constexpr size_t kFailuresInText = 10;

TShellResult Ok() { return {true, {}}; }
TShellResult Fail(std::string what) { return {false, std::move(what)}; }

// Plain ASCII ranges, so the locale has no say and bytes from 0x80 up are refused. "/" is let
// through to keep the path's separators readable in the URI.
bool IsUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~' || c == '/';
}

// False covers a closed bus, an empty list, an error reply and a timeout alike, so callers need a
// single test before they fall back.
bool CallFileManager(const QDBusConnection& bus, const char* method, const std::vector<std::string>& paths) {
  if (!bus.isConnected() || paths.empty()) return false;
  QStringList uris;
  for (const std::string& p : paths) uris << FileUri(p);
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
      QStringLiteral("org.freedesktop.FileManager1"), QString::fromLatin1(method));
  call << uris << QString();  // no start-up notification id
  // Blocks the calling thread for up to five seconds; a timeout comes back as an error message,
  // not as a reply.
  return bus.call(call, QDBus::Block, kFileManagerTimeoutMs).type() == QDBusMessage::ReplyMessage;
}

// "/a/b" gives "/a" and "/a" gives "/". A path without a slash gives an empty text, which Open
// then refuses.
std::string ParentFolder(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return {};
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

}  // namespace

QString FileUri(const std::string& path) {
  static const char kHex[] = "0123456789ABCDEF";
  QString uri = QStringLiteral("file://");
  for (const char ch : path) {
    // Where char is signed, a byte such as 0xC3 would be negative and the shift below would index
    // before kHex. As unsigned it gives 12 and 3, hence "%C3".
    const auto c = static_cast<unsigned char>(ch);
    if (IsUnreserved(c)) {
      uri += QLatin1Char(static_cast<char>(c));
    } else {
      uri += QLatin1Char('%');
      uri += QLatin1Char(kHex[c >> 4]);
      uri += QLatin1Char(kHex[c & 15]);
    }
  }
  return uri;
}

// One escaped unit in the decoded text is enough to refuse the path. An empty path yields an empty
// name, not nullopt, so callers test for that themselves.
std::optional<QString> QtFileName(const std::string& path) {
  const std::u16string text = platform::Utf8ToUtf16(path);
  for (const char16_t unit : text)
    if (platform::IsEscapedByte(unit)) return std::nullopt;
  return QString::fromStdU16String(text);
}

std::optional<QString> DefaultApplicationArgument(const std::string& path) {
  if (path.empty() || path[0] != '/') return std::nullopt;
  if (auto name = QtFileName(path)) return name;
  return FileUri(path);
}

bool FileManagerShowItems(const QDBusConnection& bus, const std::vector<std::string>& paths) {
  return CallFileManager(bus, "ShowItems", paths);
}

// Success means that xdg-open was started; whether it then opened the item is not known here.
TShellResult TDesktopShell::Open(const std::string& path) {
  const auto argument = DefaultApplicationArgument(path);
  if (!argument) return Fail("Not an absolute path: " + path);
  if (!ProgramLauncher().StartDetached(QStringLiteral("xdg-open"), {*argument}, {}))
    return Fail("xdg-open could not be started for " + path);
  return Ok();
}

TShellResult TDesktopShell::ShowInFolder(const std::vector<std::string>& paths) {
  if (paths.empty()) return Fail("Nothing to show");
  if (FileManagerShowItems(bus_, paths)) return Ok();
  // The fallback selects nothing and uses the first path alone, even when the items lie in several
  // folders.
  return Open(ParentFolder(paths.front()));
}

TShellResult TDesktopShell::MoveToTrash(const std::string& path) {
  if (path.empty() || path[0] != '/') return Fail("Not an absolute path: " + path);
  const platform::TTrashOutcome out = platform::MoveToTrash(path, platform::CurrentTrashSettings());
  return out.ok ? Ok() : Fail(out.error);
}

// Anything short of a complete delete becomes a failure, with the reasons joined into one text, a
// line each.
TShellResult TDesktopShell::DeletePermanently(const std::string& path,
                                              const std::vector<std::string>& protectedRoots,
                                              const TKeepGoing& keepGoing) {
  platform::TDeleteRules rules;
  rules.protectedRoots = protectedRoots;
  rules.keepGoing = keepGoing;
  const platform::TDeleteOutcome out = platform::DeleteTreePermanently(path, rules);
  if (out.Complete()) return Ok();
  std::string text;
  if (out.refused) text = "Not deleted: ";
  for (size_t i = 0; i < out.failures.size() && i < kFailuresInText; ++i) {
    // No break before the first entry, so it stays on the line of the "Not deleted: " prefix.
    if (i) text += '\n';
    text += out.failures[i].path + ": " + out.failures[i].what;
  }
  // With 25 listed failures and 3 unlisted ones, 10 are shown and 15 + 3 = 18 are counted here.
  // The size test keeps the unsigned subtraction from wrapping when there are fewer than 10.
  const uint64_t more = out.unlistedFailures +
                        (out.failures.size() > kFailuresInText ? out.failures.size() - kFailuresInText : 0);
  if (more) text += "\n(" + std::to_string(more) + " more)";
  if (out.cancelled) text += (text.empty() ? "" : "\n") + path + ": stopped before the end";
  return Fail(text);
}

TShellResult TDesktopShell::OpenTerminal(const std::string& folder) {
  const auto dir = QtFileName(folder);
  if (folder.empty() || folder[0] != '/' || !dir) return Fail("A terminal cannot be started in " + folder);
  // $TERMINAL is the user's own setting, so it may carry options; it is split, not run by a shell.
  QStringList program = QProcess::splitCommand(qEnvironmentVariable("TERMINAL"));
  // An unset or blank variable splits into an empty list, and takeFirst below needs at least one
  // entry. "xterm -e top" becomes the program "xterm" with the arguments "-e" and "top".
  if (program.isEmpty()) program = {QStringLiteral("x-terminal-emulator")};
  const QString name = program.takeFirst();
  if (!ProgramLauncher().StartDetached(name, program, *dir))
    return Fail(name.toStdString() + " could not be started");
  return Ok();
}

TShellResult TDesktopShell::ShowProperties(const std::vector<std::string>& paths) {
  if (CallFileManager(bus_, "ShowItemProperties", paths)) return Ok();
  return Fail("The file manager cannot show properties");
}

}  // namespace quarnel::commands
