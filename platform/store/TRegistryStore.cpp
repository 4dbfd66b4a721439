/*
 * Keeps a hive in memory as a flat list of keys, each with its list of values, and converts that
 * list from and to line-based text. Load reads the file through LoadFromText, which stores each
 * parsed line with WriteValue, the same way callers do; Save writes the whole list back through
 * SaveToText. Changes stay in memory until Save is called. Key paths are stored in normal form and
 * looked up by linear search, so a tree of keys exists only as shared path prefixes.
 */
#include "platform/store/TRegistryStore.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "platform/UserFolders.h"
#include "platform/files/AtomicFile.h"
#include "platform/text/PercentEscape.h"
#include "platform/text/Utf.h"

namespace quarnel::platform {

namespace {

char16_t Lower(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; }

bool SameName(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

// "a\\b\" and "\a\b" are the key "a\b".
std::u16string NormalKey(std::u16string_view key) {
  std::u16string out;
  for (char16_t c : key) {
    if (c == u'\\' && (out.empty() || out.back() == u'\\')) continue;
    out.push_back(c);
  }
  // Runs of backslashes are already collapsed, so at most one can be left at the end.
  if (!out.empty() && out.back() == u'\\') out.pop_back();
  return out;
}

// Both paths must be in normal form. The separator test keeps "Software" from counting as below
// "Soft", while "Soft\App" passes because its unit 4 is the backslash. With an empty key nothing
// matches, as a normal path never starts with a backslash.
bool IsBelow(std::u16string_view path, std::u16string_view key) {
  return path.size() > key.size() && path[key.size()] == u'\\' && SameName(path.substr(0, key.size()), key);
}

// A raw "=" in a name would end the name early on loading, and a leading "[" would turn the line
// into a key header.
std::string Escape(std::u16string_view text) { return PercentEscape(Utf16ToUtf8(text), "=[]"); }

int Hex(char c) { return HexDigitValue(static_cast<unsigned char>(c)); }

// Gathers bytes first and decodes UTF-8 once at the end, because one character may span several
// escapes: "%C3%A9" is a single "é". A "%" without two hex digits after it rejects the whole text.
std::optional<std::u16string> Unescape(std::string_view text) {
  std::string bytes;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      bytes += text[i];
      continue;
    }
    if (i + 2 >= text.size()) return std::nullopt;
    const int hi = Hex(text[i + 1]), lo = Hex(text[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    bytes += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return Utf8ToUtf16(bytes);
}

// Accepts digits only, up to max; 20 is the digit count of the largest 64-bit number.
std::optional<uint64_t> Decimal(std::string_view s, uint64_t max) {
  if (s.empty() || s.size() > 20) return std::nullopt;
  uint64_t n = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    const uint64_t d = static_cast<uint64_t>(c - '0');
    // Tests before multiplying, so n cannot wrap. With max 4294967295 and n 429496729, a next
    // digit 5 gives the limit 429496729 and passes; a 6 gives 429496728 and is refused.
    if (n > (max - d) / 10) return std::nullopt;
    n = n * 10 + d;
  }
  return n;
}

}  // namespace

std::string TRegistryStore::HiveFilePath(THive hive) {
  const char* name = hive == THive::CurrentUser ? "user.store" : "machine.store";
  // A variable that is set but empty counts as not set.
  if (const char* dir = std::getenv("QUARNEL_REGISTRY_DIR"); dir && *dir)
    return std::string(dir) + "/" + name;
  return (hive == THive::CurrentUser ? UserSettingsFolder() : std::string("/etc/quarnel")) + "/" + name;
}

TRegistryStore TRegistryStore::Open(THive hive) {
  TRegistryStore store(HiveFilePath(hive));
  // The result is dropped here, but a failed read stays recorded in unread_, so a later Save on
  // this store returns false.
  store.Load();
  return store;
}

bool TRegistryStore::Load(std::string* errorText) {
  keys_.clear();
  unread_ = false;
  struct stat st {};
  // Only ENOENT means a missing file. After any other stat failure the read is still tried, and
  // its outcome decides the result and the error text.
  if (stat(path_.c_str(), &st) != 0 && errno == ENOENT) return true;
  const auto bytes = ReadWholeFile(path_, errorText);
  if (bytes) LoadFromText(*bytes);
  unread_ = !bytes;
  return bytes.has_value();
}

void TRegistryStore::LoadFromText(std::string_view utf8) {
  keys_.clear();
  std::optional<std::u16string> key;
  while (!utf8.empty()) {
    const size_t nl = utf8.find('\n');
    std::string_view line = utf8.substr(0, nl);
    utf8 = nl == utf8.npos ? std::string_view() : utf8.substr(nl + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[') {
      // Forgets the previous key before parsing the header, so the values under a damaged header
      // are dropped instead of landing in the key above it.
      key.reset();
      if (line.back() == ']' && line.size() >= 2) {
        if (auto path = Unescape(line.substr(1, line.size() - 2))) key = NormalKey(*path);
      }
      continue;
    }
    const size_t eq = line.find('=');
    // The colon is searched from the "=" on, so names and payloads may hold colons: "a:b=dword:7"
    // has "=" at 3 and the colon at 9, giving name "a:b", type "dword" and payload "7".
    const size_t colon = eq == line.npos ? eq : line.find(':', eq);
    if (!key || colon == line.npos) continue;
    const std::string_view rawName = line.substr(0, eq);
    // Only a bare "@" is the default value, whose name is empty; a value really named "@" arrives
    // as "%40".
    auto name = rawName == "@" ? std::optional<std::u16string>(u"") : Unescape(rawName);
    const std::string_view type = line.substr(eq + 1, colon - eq - 1);
    const std::string_view payload = line.substr(colon + 1);
    if (!name) continue;
    TStoreValue value;
    if (type == "sz") {
      auto text = Unescape(payload);
      if (!text) continue;
      value.text = std::move(*text);
    } else if (type == "dword" || type == "qword") {
      value.type = type == "dword" ? TStoreType::DWord : TStoreType::QWord;
      auto n = Decimal(payload, type == "dword" ? 0xFFFFFFFFull : ~0ull);
      if (!n) continue;
      value.number = *n;
    } else if (type == "hex") {
      value.type = TStoreType::Binary;
      if (payload.size() % 2) continue;
      bool ok = true;
      for (size_t i = 0; ok && i < payload.size(); i += 2) {
        const int hi = Hex(payload[i]), lo = Hex(payload[i + 1]);
        ok = hi >= 0 && lo >= 0;
        // A bad pair still pushes a byte here, but the whole value is then discarded below.
        value.bytes.push_back(static_cast<uint8_t>(hi * 16 + lo));
      }
      if (!ok) continue;
    } else {
      continue;
    }
    // Going through WriteValue merges sections that repeat a key, and the last of several lines
    // with the same name wins.
    WriteValue(*key, *name, std::move(value));
  }
}

// Writes keys and values in list order from memory alone, so comments and lines dropped on loading
// do not reappear.
std::string TRegistryStore::SaveToText() const {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "# Quarnel key store\n";
  for (const auto& key : keys_) {
    out += '[';
    out += Escape(key.path);  // appended piecewise: g++ 12 warns falsely on "[" + string
    out += "]\n";
    for (const auto& e : key.values) {
      out += e.name.empty() ? std::string("@") : (e.name == u"@" ? std::string("%40") : Escape(e.name));
      switch (e.value.type) {
        case TStoreType::String:
          out += "=sz:" + Escape(e.value.text);
          break;
        case TStoreType::DWord:
          out += "=dword:" + std::to_string(e.value.number & 0xFFFFFFFFu);
          break;
        case TStoreType::QWord:
          out += "=qword:" + std::to_string(e.value.number);
          break;
        case TStoreType::Binary:
          out += "=hex:";
          for (uint8_t b : e.value.bytes) {
            out += kHex[b >> 4];
            out += kHex[b & 15];
          }
          break;
      }
      out += '\n';
    }
  }
  return out;
}

bool TRegistryStore::Save(std::string* errorText) const {
  // Replacing a file that could not be read would destroy its contents. LoadFromText does not lift
  // this block; a Load that succeeds or finds no file does.
  if (unread_) {
    if (errorText) *errorText = "\"" + path_ + "\" was not read, so it is not overwritten";
    return false;
  }
  std::error_code ec;
  const auto parent = std::filesystem::path(path_).parent_path();
  // A bare file name has no parent to create. The error code keeps this call from throwing; a
  // folder that could not be made is left for the write to run into.
  if (!parent.empty()) std::filesystem::create_directories(parent, ec);
  return WriteFileAtomically(path_, SaveToText(), errorText);
}

// The pointer leads into keys_, so adding or erasing a key can invalidate it.
const TRegistryStore::TKey* TRegistryStore::Find(std::u16string_view key) const {
  const std::u16string path = NormalKey(key);
  for (const auto& k : keys_)
    if (SameName(k.path, path)) return &k;
  return nullptr;
}

bool TRegistryStore::KeyExists(std::u16string_view key) const {
  const std::u16string path = NormalKey(key);
  // A key also exists when only deeper ones are stored: "Soft" does once "Soft\App" holds a value,
  // although Find("Soft") returns null.
  for (const auto& k : keys_)
    if (SameName(k.path, path) || IsBelow(k.path, path)) return true;
  return false;
}

std::optional<TStoreValue> TRegistryStore::ReadValue(std::u16string_view key,
                                                     std::u16string_view name) const {
  if (const TKey* k = Find(key))
    for (const auto& e : k->values)
      if (SameName(e.name, name)) return e.value;
  return std::nullopt;
}

std::optional<std::u16string> TRegistryStore::ReadString(std::u16string_view key,
                                                         std::u16string_view name) const {
  auto v = ReadValue(key, name);
  if (!v || v->type != TStoreType::String) return std::nullopt;
  return std::move(v->text);
}

std::optional<uint64_t> TRegistryStore::ReadInteger(std::u16string_view key, std::u16string_view name) const {
  auto v = ReadValue(key, name);
  if (!v || (v->type != TStoreType::DWord && v->type != TStoreType::QWord)) return std::nullopt;
  return v->number;
}

void TRegistryStore::WriteValue(std::u16string_view key, std::u16string_view name, TStoreValue value) {
  // Keeps the low 32 bits, so 0x100000001 is stored as 1 and memory agrees with what SaveToText
  // writes.
  if (value.type == TStoreType::DWord) value.number &= 0xFFFFFFFFu;
  // The cast is sound because this method is not const, so keys_ itself is modifiable.
  TKey* k = const_cast<TKey*>(Find(key));
  if (!k) {
    keys_.push_back(TKey{NormalKey(key), {}});
    k = &keys_.back();
  }
  for (auto& e : k->values) {
    if (SameName(e.name, name)) {
      // Replaces type and data together; the name keeps the spelling it was first written with.
      e.value = std::move(value);
      return;
    }
  }
  k->values.push_back(TEntry{std::u16string(name), std::move(value)});
}

void TRegistryStore::WriteString(std::u16string_view key, std::u16string_view name,
                                 std::u16string_view text) {
  TStoreValue v;
  v.text = text;
  WriteValue(key, name, std::move(v));
}

void TRegistryStore::WriteDWord(std::u16string_view key, std::u16string_view name, uint32_t number) {
  WriteValue(key, name, TStoreValue{TStoreType::DWord, {}, number, {}});
}

void TRegistryStore::WriteQWord(std::u16string_view key, std::u16string_view name, uint64_t number) {
  WriteValue(key, name, TStoreValue{TStoreType::QWord, {}, number, {}});
}

void TRegistryStore::WriteBinary(std::u16string_view key, std::u16string_view name,
                                 std::vector<uint8_t> bytes) {
  WriteValue(key, name, TStoreValue{TStoreType::Binary, {}, 0, std::move(bytes)});
}

bool TRegistryStore::DeleteValue(std::u16string_view key, std::u16string_view name) {
  TKey* k = const_cast<TKey*>(Find(key));
  // The key stays in the list even when its last value goes.
  return k && std::erase_if(k->values, [&](const TEntry& e) { return SameName(e.name, name); }) > 0;
}

bool TRegistryStore::DeleteKey(std::u16string_view key) {
  const std::u16string path = NormalKey(key);
  // An empty path, also from "\", is refused rather than taken as a request to clear the store.
  if (path.empty()) return false;
  return std::erase_if(keys_,
                       [&](const TKey& k) { return SameName(k.path, path) || IsBelow(k.path, path); }) > 0;
}

std::vector<std::u16string> TRegistryStore::ValueNames(std::u16string_view key) const {
  std::vector<std::u16string> names;
  // A missing key and a key without values both give an empty list.
  if (const TKey* k = Find(key))
    for (const auto& e : k->values) names.push_back(e.name);
  return names;
}

}  // namespace quarnel::platform
