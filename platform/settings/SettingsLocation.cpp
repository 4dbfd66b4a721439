/*
 * Works out where the settings file goes by trying a configured folder first and the program's own
 * position second. GetConfigFileName gathers this process's inputs into a TConfigContext, and
 * FindConfigFile takes its inputs from that context, so other inputs can be tried through it. The
 * portable answer is kept in gIsPortable, and IsPortable therefore says false until
 * GetConfigFileName has run.
 */
#include "platform/settings/SettingsLocation.h"

#include <pwd.h>
#include <unistd.h>

#include <filesystem>

#include "platform/DebugLog.h"
#include "platform/UserFolders.h"
#include "platform/files/AtomicFile.h"
#include "platform/store/TRegistryStore.h"
#include "platform/text/Utf.h"

#ifndef QUARNEL_INSTALL_PREFIX
#define QUARNEL_INSTALL_PREFIX "/usr/local"
#endif

namespace quarnel::platform {

namespace fs = std::filesystem;

namespace {

bool gIsPortable = false;

bool IsBelow(const std::string& path, std::string prefix) {
  while (prefix.size() > 1 && prefix.back() == '/') prefix.pop_back();
  if (prefix.empty()) return false;
  // The test below would look for a slash at index 1, which "/usr/bin/q" does not have.
  if (prefix == "/") return true;
  // Whole components are compared: "/usr" covers "/usr/bin/q" but neither "/usrlocal/q" nor "/usr"
  // itself.
  return path.size() > prefix.size() && path.starts_with(prefix) && path[prefix.size()] == '/';
}

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

// Creates the folder when missing; true when it exists afterwards.
bool EnsureFolder(const std::string& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  // This alone decides, whatever create_directories reported: an existing folder passes, a plain
  // file of that name does not.
  return fs::is_directory(folder, ec);
}

}  // namespace

std::u16string GetCurrentUserName() {
  char buf[4096];
  passwd pw{};
  passwd* found = nullptr;
  // getpwuid_r also returns 0 when the user has no entry, leaving found null. The name points into
  // buf, so it is converted before returning.
  if (getpwuid_r(geteuid(), &pw, buf, sizeof buf, &found) == 0 && found && found->pw_name && *found->pw_name)
    return Utf8ToUtf16(found->pw_name);
  return u"Unknown";
}

bool IsSystemAccount() { return geteuid() == 0; }

std::string GetUserSettingsFolder() {
  const std::string folder = UserSettingsFolder();
  EnsureFolder(folder);
  return folder;
}

TConfigLocation FindConfigFile(const TConfigContext& context) {
  std::string folder;
  if (context.commandLine) {
    folder = Utf16ToUtf8(context.commandLine->GetSwitchValue(u"configfolder"));
    if (!folder.empty()) DebugLog("Config folder set via command line: " + Quoted(folder));
  }
  if (folder.empty() && context.machineStore) {
    if (const auto value = context.machineStore->ReadString(kSettingsKey, u"configfolder")) {
      folder = Utf16ToUtf8(*value);
      if (!folder.empty())
        DebugLog("Config folder set registry HKLM\\Software\\Brenholt Software\\Quarnel\\configfolder: " +
                 Quoted(folder));
    }
  }
  if (!folder.empty()) {
    if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    // When this fails, the install rule below decides; an unusable folder from the switch does not
    // bring the machine store back in.
    if (EnsureFolder(folder)) return {folder + "/" + kSettingsFileName, true};
  }

  for (const auto& prefix : context.installPrefixes) {
    if (IsBelow(context.programPath, prefix)) {
      EnsureFolder(context.userSettingsFolder);
      return {context.userSettingsFolder + "/" + kSettingsFileName, false};
    }
  }
  return {fs::path(context.programPath).parent_path().string() + "/" + kSettingsFileName, true};
}

std::string ProgramPath() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : exe.string();
}

std::string GetConfigFileName() {
  const TRegistryStore machine = TRegistryStore::Open(THive::LocalMachine);
  TConfigContext context;
  context.commandLine = &ProgramCommandLine();
  context.machineStore = &machine;
  context.programPath = ProgramPath();
  context.installPrefixes = {QUARNEL_INSTALL_PREFIX, "/usr", "/opt"};
  context.userSettingsFolder = UserSettingsFolder();
  const TConfigLocation location = FindConfigFile(context);
  gIsPortable = location.isPortable;
  return location.fileName;
}

bool IsPortable() { return gIsPortable; }

void StripUtf8Bom(const std::string& path) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return;
  const auto bytes = ReadWholeFile(path);
  if (!bytes || bytes->size() <= 2 || !bytes->starts_with("\xEF\xBB\xBF")) return;
  // A file holding only the three-byte mark becomes empty.
  WriteFileAtomically(path, std::string_view(*bytes).substr(3));
}

}  // namespace quarnel::platform
