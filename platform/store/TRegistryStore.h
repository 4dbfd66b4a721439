#pragma once
// The registry in files: a typed key store per hive. HKEY_CURRENT_USER is "user.store" in the
// per-user settings folder, HKEY_LOCAL_MACHINE is /etc/quarnel/machine.store; the environment
// variable QUARNEL_REGISTRY_DIR moves both into one folder (tests).
//
// File form (UTF-8, one item a line): "[key path]" starts a key; "name=type:payload" is a
// value, type one of sz, dword, qword (decimal), hex (two digits a byte); names, key paths
// and sz payloads escape "%", "=", "[", "]" and control characters as %HH; the default value
// is named "@". Keys and value names ignore (ASCII) case; "\" separates key levels.
//
// One object per use on one thread; saving is atomic (temporary file and rename).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel::platform {

enum class THive { CurrentUser, LocalMachine };
enum class TStoreType { String, DWord, QWord, Binary };

struct TStoreValue {
  TStoreType type = TStoreType::String;
  std::u16string text;         // String
  uint64_t number = 0;         // DWord (32 bits) and QWord
  std::vector<uint8_t> bytes;  // Binary
};

class TRegistryStore {
public:
  static std::string HiveFilePath(THive hive);
  // Loads the hive's file; a missing or unreadable file gives an empty store.
  static TRegistryStore Open(THive hive);

  explicit TRegistryStore(std::string path = {}) : path_(std::move(path)) {}

  // A missing file is an empty store (true); false when it exists but cannot be read (Save then
  // refuses to replace it). Lines that do not parse are dropped, so a damaged file still
  // yields what it can.
  bool Load(std::string* errorText = nullptr);
  void LoadFromText(std::string_view utf8);
  // Creates missing parent folders.
  bool Save(std::string* errorText = nullptr) const;
  std::string SaveToText() const;

  bool KeyExists(std::u16string_view key) const;
  std::optional<TStoreValue> ReadValue(std::u16string_view key, std::u16string_view name) const;
  // Typed reads: nothing when the value is missing or of another type.
  std::optional<std::u16string> ReadString(std::u16string_view key, std::u16string_view name) const;
  // A DWord or a QWord value.
  std::optional<uint64_t> ReadInteger(std::u16string_view key, std::u16string_view name) const;

  void WriteValue(std::u16string_view key, std::u16string_view name, TStoreValue value);
  void WriteString(std::u16string_view key, std::u16string_view name, std::u16string_view text);
  void WriteDWord(std::u16string_view key, std::u16string_view name, uint32_t number);
  void WriteQWord(std::u16string_view key, std::u16string_view name, uint64_t number);
  void WriteBinary(std::u16string_view key, std::u16string_view name, std::vector<uint8_t> bytes);

  bool DeleteValue(std::u16string_view key, std::u16string_view name);
  // Removes the key with all keys below it.
  bool DeleteKey(std::u16string_view key);
  std::vector<std::u16string> ValueNames(std::u16string_view key) const;

private:
  struct TEntry {
    std::u16string name;
    TStoreValue value;
  };
  struct TKey {
    std::u16string path;
    std::vector<TEntry> values;
  };
  const TKey* Find(std::u16string_view key) const;

  std::string path_;
  std::vector<TKey> keys_;
  bool unread_ = false;
};

}  // namespace quarnel::platform
