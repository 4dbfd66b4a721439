/*
 * Writes bind and network mounts as mapping text, parses such text back, and merges the parsed
 * lists with the mount table into one sorted list of roots. Escaping keeps "*" and "=" out of the
 * written roots and targets, so the parser can split on them before it decodes anything. The
 * handed-over lists live in one global that must be set before GetDriveLetters is called, or they
 * count as empty. The hiding policy is applied to table drives and handed-over roots alike.
 */
#include "platform/drives/DriveLists.h"

#include <algorithm>

#include "platform/store/TRegistryStore.h"
#include "platform/text/PercentEscape.h"
#include "platform/text/Utf.h"

namespace quarnel::platform {

namespace {

constexpr std::u16string_view kPolicyKey =
    u"Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer";

THandedOverDrives gHandedOver;

std::string EscapeEntry(std::string_view s) { return PercentEscape(s, "*=\""); }

int Hex(char16_t c) { return HexDigitValue(c); }

// Back to bytes; "%" not followed by two hex digits stays as it is.
std::string UnescapeEntry(std::u16string_view text) {
  std::string bytes = Utf16ToUtf8(text);
  std::string out;
  for (size_t i = 0; i < bytes.size(); ++i) {
    // Two more characters must follow: "%2A" becomes "*", while a "%2" at the very end is copied
    // as it stands.
    if (bytes[i] == '%' && i + 2 < bytes.size()) {
      const int hi = Hex(static_cast<unsigned char>(bytes[i + 1])),
                lo = Hex(static_cast<unsigned char>(bytes[i + 2]));
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += bytes[i];
  }
  return out;
}

// Stops at one character, so "/mnt/" becomes "/mnt" but "/" stays "/".
std::string WithoutTrailingSlash(std::string root) {
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  return root;
}

// Consumes its own copy of the text from the front; once that is used up, the next name comes out
// empty and ends the loop.
std::vector<TDriveMapping> ParseList(std::u16string text) {
  std::vector<TDriveMapping> list;
  for (;;) {
    const std::u16string name = SplitFirstToken(text, u'=');
    const std::u16string target = SplitFirstToken(text, u'*');
    if (name.empty() || target.empty()) break;
    list.push_back({WithoutTrailingSlash(UnescapeEntry(name)), UnescapeEntry(target)});
  }
  return list;
}

// Folds ASCII letters and compares other bytes by unsigned value; a text that begins the other
// sorts first, "/mnt" before "/mnt/a".
int CompareIgnoringCase(std::string_view a, std::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x += 32;
    if (y >= 'A' && y <= 'Z') y += 32;
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Overwrites just the values this store holds, so after two calls the mask may come from one store
// and the mount points from the other.
void ReadPolicyFrom(const TRegistryStore& store, TDriveHidingPolicy& policy) {
  if (const auto mask = store.ReadInteger(kPolicyKey, u"NoDrives")) policy.mask = *mask;
  if (const auto list = store.ReadString(kPolicyKey, u"NoDriveMountPoints")) {
    // Cleared as soon as the value exists, so a present but empty list still replaces the one read
    // earlier.
    policy.mountPoints.clear();
    std::u16string text = *list;
    while (!text.empty()) {
      const std::string entry = WithoutTrailingSlash(UnescapeEntry(SplitFirstToken(text, u'*')));
      if (!entry.empty()) policy.mountPoints.push_back(entry);
    }
  }
}

}  // namespace

// A bind mount with no known target is left out: ParseList stops at an empty target and would lose
// the entries after it. GetNetworkDriveList skips empty sources for the same reason.
std::vector<TDriveMapping> GetSubstDriveList(const TDriveTable& table) {
  std::vector<TDriveMapping> list;
  for (const auto& d : table.Drives())
    if (d.isBind && !d.bindTarget.empty()) list.push_back({d.root, d.bindTarget});
  return list;
}

std::vector<TDriveMapping> GetNetworkDriveList(const TDriveTable& table) {
  std::vector<TDriveMapping> list;
  for (const auto& d : table.Drives())
    if (d.isNetwork && !d.source.empty()) list.push_back({d.root, d.source});
  return list;
}

std::string EncodeDriveList(const std::vector<TDriveMapping>& list) {
  std::string text;
  for (const auto& m : list) {
    if (!text.empty()) text += '*';
    text += EscapeEntry(m.root) + "=" + EscapeEntry(m.target);
  }
  return text;
}

std::u16string SplitFirstToken(std::u16string& text, char16_t separator) {
  const size_t pos = text.find(separator);
  std::u16string token;
  // Without a separator, the swap hands over the whole text and leaves it empty, which lets the
  // callers' loops end.
  if (pos == text.npos) {
    token.swap(text);
  } else {
    token = text.substr(0, pos);
    text.erase(0, pos + 1);
  }
  return token;
}

THandedOverDrives ParseRelaunchDriveLists(const TCommandLine& commandLine) {
  THandedOverDrives drives;
  drives.subst = ParseList(commandLine.GetSwitchValue(u"substlist"));
  drives.network = ParseList(commandLine.GetSwitchValue(u"networklist"));
  return drives;
}

void SetHandedOverDrives(THandedOverDrives drives) { gHandedOver = std::move(drives); }
// Returns a reference to the global, so a later SetHandedOverDrives changes what its holders see.
const THandedOverDrives& HandedOverDrives() { return gHandedOver; }

bool TDriveHidingPolicy::Hides(std::string_view root) const {
  if (root.size() >= 2 && root[1] == ':') {
    // Clearing bit 0x20 makes the letter upper case: "c:" gives 'C', bit 2, so a mask of 4 hides
    // it.
    const char letter = static_cast<char>(root[0] & ~0x20);
    if (letter >= 'A' && letter <= 'Z' && (mask >> (letter - 'A')) & 1) return true;
  }
  const std::string r = WithoutTrailingSlash(std::string(root));
  // An exact, case-sensitive match; ReadPolicyFrom has already stripped trailing slashes from the
  // stored mount points, and r is stripped to agree with them.
  return std::find(mountPoints.begin(), mountPoints.end(), r) != mountPoints.end();
}

TDriveHidingPolicy ReadDriveHidingPolicy(const TRegistryStore& user, const TRegistryStore& machine) {
  TDriveHidingPolicy policy;
  ReadPolicyFrom(user, policy);
  // The machine store is read last so that its values win.
  ReadPolicyFrom(machine, policy);
  return policy;
}

std::vector<std::string> GetDriveRoots(const TDriveTable& table, const THandedOverDrives& handedOver,
                                       const TDriveHidingPolicy& policy) {
  std::vector<std::string> roots;
  for (const auto& d : table.Drives())
    if (!policy.Hides(d.root)) roots.push_back(d.root);
  for (const auto* list : {&handedOver.subst, &handedOver.network})
    for (const auto& m : *list)
      if (std::find(roots.begin(), roots.end(), m.root) == roots.end() && !policy.Hides(m.root))
        roots.push_back(m.root);
  // Stable, so roots differing just in case keep their order, table drives ahead of handed-over
  // ones.
  std::stable_sort(roots.begin(), roots.end(),
                   [](const std::string& a, const std::string& b) { return CompareIgnoringCase(a, b) < 0; });
  return roots;
}

std::vector<std::string> GetDriveLetters() {
  return GetDriveRoots(TDriveTable::Current(), HandedOverDrives(),
                       ReadDriveHidingPolicy(TRegistryStore::Open(THive::CurrentUser),
                                             TRegistryStore::Open(THive::LocalMachine)));
}

}  // namespace quarnel::platform
