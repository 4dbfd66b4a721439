#pragma once
// A translation catalogue read from a GNU .mo file (as msgfmt writes it). The file is
// untrusted: every count, length and offset is checked against the buffer, and a bad file is
// refused with the reason and the place instead of being half read.
//
// Keys and texts are UTF-8. Plural entries keep their first form; context entries keep their
// "context\x04id" key. Immutable after loading; safe to read from any thread.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace quarnel::platform {

class TMoCatalogue {
public:
  // Parses bytes; on failure returns nothing and sets error to what failed and where.
  static std::optional<TMoCatalogue> Parse(std::string_view bytes, std::string& error);
  // Reads and parses a file (byte path).
  static std::optional<TMoCatalogue> Load(const std::string& path, std::string& error);

  // The translation of key, or nullptr when the catalogue has none (or an empty one).
  const std::string* Find(std::string_view key) const;
  size_t Size() const { return FEntries.size(); }

private:
  std::map<std::string, std::string, std::less<>> FEntries;
};

}  // namespace quarnel::platform
