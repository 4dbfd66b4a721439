#include "platform/shell/TDesktopIntegration.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>

#include "platform/UserFolders.h"
#include "platform/files/AtomicFile.h"
#include "platform/text/Utf.h"

extern char** environ;

namespace quarnel::platform {

namespace {

constexpr std::u16string_view kCaption = u"Qu&arnel";
constexpr std::u16string_view kMftClass = u"QuarnelMFT";
constexpr std::u16string_view kMftKey = u"Software\\Classes\\.MFT";
constexpr const char* kMimePackage = "quarnel-mft.xml";
constexpr const char* kOursMark = "X-Quarnel-Integration=true";

bool MakeFolders(const std::string& path) {
  for (size_t slash = 1; slash <= path.size(); ++slash) {
    if (slash != path.size() && path[slash] != '/') continue;
    const std::string part = path.substr(0, slash);
    if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
  }
  return true;
}

bool RemoveFile(const std::string& path, std::vector<std::string>& errors) {
  if (::unlink(path.c_str()) == 0 || errno == ENOENT) return true;
  errors.push_back(path + ": " + std::strerror(errno));
  return false;
}

// Writes the file unless it holds these bytes already; true when it was written.
bool WriteFile(const std::string& folder, const std::string& name, std::string_view bytes,
               std::vector<std::string>& errors) {
  const std::optional<std::string> now = ReadWholeFile(folder + "/" + name);
  if (now && *now == bytes) return false;
  std::string error;
  if (!MakeFolders(folder)) {
    errors.push_back(folder + ": " + std::strerror(errno));
    return false;
  }
  if (WriteFileAtomically(folder + "/" + name, bytes, &error)) return true;
  errors.push_back(folder + "/" + name + ": " + error);
  return false;
}

// The store's part: verbs on folder backgrounds, folders and drives, and the ".MFT" class.
void WriteStoreKeys(TRegistryStore& store, const std::u16string& program) {
  const std::u16string quoted = u'"' + program + u'"';
  struct TVerb {
    std::u16string_view key;
    std::u16string icon;
    std::u16string_view argument;
  };
  const TVerb verbs[] = {
      {u"Software\\Classes\\directory\\Background\\shell\\Quarnel", program + u",0", u"\"%W\""},
      {u"Software\\Classes\\directory\\shell\\Quarnel", program + u",0", u"\"%1\""},
      {u"Software\\Classes\\Folder\\shell\\Quarnel", program + u",0", u"\"%1\""},
      {u"Software\\Classes\\Drive\\shell\\Quarnel", quoted + u", 0", u"\"%1\""},
  };
  for (const TVerb& v : verbs) {
    const std::u16string key(v.key);
    // A caption the user has changed stays.
    if (store.ReadString(key, u"@").value_or(u"").empty()) store.WriteString(key, u"@", kCaption);
    if (v.key.find(u"Background") != std::u16string_view::npos) {
      store.DeleteValue(key, u"NoWorkingDirectory");
      store.DeleteValue(key, u"Extended");
    }
    store.WriteString(key, u"Icon", v.icon);
    store.WriteString(key + u"\\command", u"@", quoted + u' ' + std::u16string(v.argument));
  }
  const std::u16string current = store.ReadString(std::u16string(kMftKey), u"@").value_or(u"");
  if (current.empty() || current == kMftClass) store.WriteString(std::u16string(kMftKey), u"@", kMftClass);
  store.WriteString(u"Software\\Classes\\QuarnelMFT", u"@", u"Quarnel MFT");
  store.WriteString(u"Software\\Classes\\QuarnelMFT\\DefaultIcon", u"@", program);
  store.WriteString(u"Software\\Classes\\QuarnelMFT\\shell\\open\\command", u"@", quoted + u" \"%1\"");
}

void RemoveStoreKeys(TRegistryStore& store) {
  for (std::u16string_view key :
       {u"Software\\Classes\\Directory\\shell\\Quarnel\\command",
        u"Software\\Classes\\Directory\\shell\\Quarnel", u"Software\\Classes\\Drive\\shell\\Quarnel\\command",
        u"Software\\Classes\\Drive\\shell\\Quarnel",
        u"Software\\Classes\\Directory\\Background\\shell\\Quarnel\\command",
        u"Software\\Classes\\Directory\\Background\\shell\\Quarnel",
        u"Software\\Classes\\Folder\\shell\\Quarnel\\command", u"Software\\Classes\\Folder\\shell\\Quarnel"})
    store.DeleteKey(key);
  // ".MFT" goes only while it still names our class.
  if (store.ReadString(std::u16string(kMftKey), u"@").value_or(u"") == kMftClass)
    store.DeleteKey(std::u16string(kMftKey));
  store.DeleteKey(u"Software\\Classes\\QuarnelMFT");
}

std::string DesktopEntry(const std::string& program) {
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Quarnel\n"
         "GenericName=Disk Space Analyser\n"
         "Comment=Shows what fills a folder, a drive or a saved file table\n"
         "Exec=" +
         DesktopExecArgument(program) +
         " %f\n"
         "Icon=drive-harddisk\n"
         "Terminal=false\n"
         "MimeType=inode/directory;" +
         std::string(kMftMimeType) +
         ";\n"
         "Categories=System;Filesystem;\n" +
         kOursMark + "\n";
}

std::string MimePackage() {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
         "  <mime-type type=\"" +
         std::string(kMftMimeType) +
         "\">\n"
         "    <comment>NTFS file table dump</comment>\n"
         "    <glob pattern=\"*.mft\"/>\n"
         "  </mime-type>\n"
         "</mime-info>\n";
}

// mimeapps.list with the type's default set to ours (doRegister) or taken out when it is ours;
// nothing when the file needs no change. Another application chosen for the type stays.
std::optional<std::string> EditMimeApps(const std::string& text, bool doRegister) {
  const std::string ours = std::string(kMftMimeType) + "=" + kDesktopEntryName;
  std::vector<std::string> lines;
  for (size_t at = 0; at < text.size();) {
    const size_t end = text.find('\n', at);
    lines.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
    at = end == std::string::npos ? text.size() : end + 1;
  }
  bool inDefaults = false, changed = false;
  ptrdiff_t defaultsAt = -1;
  std::optional<size_t> typeLine;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& l = lines[i];
    if (!l.empty() && l[0] == '[') {
      inDefaults = l == "[Default Applications]";
      if (inDefaults) defaultsAt = ptrdiff_t(i);
      continue;
    }
    if (inDefaults && l.rfind(std::string(kMftMimeType) + "=", 0) == 0) typeLine = i;
  }
  if (doRegister) {
    if (typeLine) return std::nullopt;  // ours already, or the user's choice
    if (defaultsAt < 0) {
      if (!lines.empty() && !lines.back().empty()) lines.push_back("");
      lines.push_back("[Default Applications]");
      defaultsAt = ptrdiff_t(lines.size() - 1);
    }
    lines.insert(lines.begin() + defaultsAt + 1, ours);
    changed = true;
  } else if (typeLine && lines[*typeLine] == ours) {
    lines.erase(lines.begin() + ptrdiff_t(*typeLine));
    changed = true;
  }
  if (!changed) return std::nullopt;
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

bool RunToolByList(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid;
  if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return false;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

std::string DesktopExecArgument(const std::string& argument) {
  std::string exec = "\"";
  for (const char c : argument) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return {};
    if (c == '"' || c == '`' || c == '$' || c == '\\') exec += '\\';
    if (c == '%') exec += '%';
    exec += c;
  }
  exec += '"';
  // The key file reads "\\" as one backslash before the Exec rules see the value.
  std::string file;
  for (const char c : exec) {
    if (c == '\\') file += '\\';
    file += c;
  }
  return file;
}

TDesktopIntegrationTarget CurrentDesktopIntegrationTarget(TRegistryStore* store) {
  TDesktopIntegrationTarget t;
  char buffer[4096];
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer);
  if (n > 0 && size_t(n) < sizeof buffer) t.ProgramPath.assign(buffer, size_t(n));
  t.DataHome = XdgBaseFolder("XDG_DATA_HOME", ".local/share", "/");
  t.ConfigHome = XdgBaseFolder("XDG_CONFIG_HOME", ".config", "/");
  t.RunTool = RunToolByList;
  t.Store = store;
  return t;
}

bool RegisterExplorerIntegration(bool doRegister, const TDesktopIntegrationTarget& target,
                                 std::vector<std::string>* errorsOut) {
  std::vector<std::string> errors;
  const std::string applications = target.DataHome + "/applications";
  const std::string mimeFolder = target.DataHome + "/mime";
  const std::string entryPath = applications + "/" + kDesktopEntryName;
  const std::string packagePath = mimeFolder + "/packages/" + kMimePackage;

  if (target.Store) {
    const std::string before = target.Store->SaveToText();
    if (doRegister)
      WriteStoreKeys(*target.Store, Utf8ToUtf16(target.ProgramPath));
    else
      RemoveStoreKeys(*target.Store);
    std::string error;
    if (target.Store->SaveToText() != before && !target.Store->Save(&error))
      errors.push_back("store: " + error);
  }

  bool mimeChanged = false, entriesChanged = false;
  if (doRegister) {
    if (target.ProgramPath.empty() || DesktopExecArgument(target.ProgramPath).empty()) {
      errors.push_back("the program's path cannot stand in a desktop entry");
    } else {
      entriesChanged = WriteFile(applications, kDesktopEntryName, DesktopEntry(target.ProgramPath), errors);
      mimeChanged = WriteFile(mimeFolder + "/packages", kMimePackage, MimePackage(), errors);
    }
  } else {
    // Our entry only: one without our mark (a package's or the user's own) stays.
    const std::optional<std::string> entry = ReadWholeFile(entryPath);
    if (entry && entry->find(kOursMark) != std::string::npos) entriesChanged = RemoveFile(entryPath, errors);
    struct stat st;
    mimeChanged = ::stat(packagePath.c_str(), &st) == 0;
    if (mimeChanged) RemoveFile(packagePath, errors);
  }

  const std::string mimeApps = target.ConfigHome + "/mimeapps.list";
  std::string error;
  struct stat st;
  const bool exists = ::stat(mimeApps.c_str(), &st) == 0;
  const std::optional<std::string> text = exists ? ReadWholeFile(mimeApps, &error) : std::string();
  if (!text) {
    errors.push_back(mimeApps + ": " + error);
  } else if (const std::optional<std::string> edited = EditMimeApps(*text, doRegister)) {
    WriteFile(target.ConfigHome, "mimeapps.list", *edited, errors);
  }

  // The desktop reads the package and the entries through their caches.
  if (target.RunTool) {
    if (mimeChanged && MakeFolders(mimeFolder + "/packages") &&
        !target.RunTool({"update-mime-database", mimeFolder}))
      errors.push_back("update-mime-database " + mimeFolder + " failed");
    if (entriesChanged) target.RunTool({"update-desktop-database", applications});  // optional tool
  }
  if (errorsOut) *errorsOut = errors;
  return errors.empty();
}

}  // namespace quarnel::platform
