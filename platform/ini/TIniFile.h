#pragma once
// The settings file: an INI text in Windows-1252 held whole in memory. Section and key names
// ignore (ASCII) case, sections, keys, comments and blank lines keep their order, values are
// returned exactly as written (no trimming, no quote removal). Saving replaces the file
// atomically and keeps its line ends (LF for a new file). SaveChanges writes only what this
// object changed onto the file as it is on disk now, so two programs sharing the file keep
// each other's other keys.
//
// One thread at a time (the GUI thread).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel::platform {

class TIniFile {
public:
  explicit TIniFile(std::string path = {}) : path_(std::move(path)) {}

  // A missing file loads as an empty one; false (with errorText) when it exists but cannot be
  // read: the content is then empty and Save refuses to replace the unread file.
  bool Load(std::string* errorText = nullptr);
  void LoadFromText(std::string_view bytes);
  bool Save(std::string* errorText = nullptr);
  // Re-reads the file, applies the keys written, changed or deleted (and the sections erased)
  // since the last Load or save, and replaces the file atomically. This object keeps its own
  // content. On failure the file is unchanged and the changes stay pending.
  bool SaveChanges(std::string* errorText = nullptr);
  bool HasChanges() const;
  // Takes the content as it is now for what the file holds: later saves write only what
  // changes from here (a program's own starting state is not a change it made).
  void AcceptAsSaved() { baseline_ = sections_; }
  std::string SaveToText() const;

  const std::string& Path() const { return path_; }

  std::u16string ReadString(std::u16string_view section, std::u16string_view key,
                            std::u16string_view defaultValue = {}) const;
  // Line breaks in a value would end it early, so they are written as blanks.
  void WriteString(std::u16string_view section, std::u16string_view key, std::u16string_view value);
  int32_t ReadInteger(std::u16string_view section, std::u16string_view key, int32_t defaultValue) const;
  void WriteInteger(std::u16string_view section, std::u16string_view key, int32_t value);
  // The one reading of a stored switch: "TRUE", "YES", "Y" and "FALSE", "NO", "N" in any letter
  // case, blanks around ignored; anything else is no answer.
  static std::optional<bool> ParseBool(std::u16string_view text);
  bool ReadBool(std::u16string_view section, std::u16string_view key, bool defaultValue) const;
  void WriteBool(std::u16string_view section, std::u16string_view key, bool value);  // TRUE / FALSE

  bool SectionExists(std::u16string_view section) const;
  bool ValueExists(std::u16string_view section, std::u16string_view key) const;
  std::vector<std::u16string> ReadSections() const;
  std::vector<std::u16string> ReadSection(std::u16string_view section) const;  // key names
  void EraseSection(std::u16string_view section);
  void DeleteKey(std::u16string_view section, std::u16string_view key);

private:
  struct TLine {
    bool isEntry = false;
    std::u16string key, value;  // entry
    std::u16string raw;         // comment, blank or unparsed line
  };
  struct TSection {
    std::u16string name;  // empty for the lines before the first section header
    std::vector<TLine> lines;
  };

  static const TSection* FindSectionIn(const std::vector<TSection>& sections, std::u16string_view name);
  const TSection* FindSection(std::u16string_view name) const;
  TSection* FindSection(std::u16string_view name);
  static const TLine* FindEntry(const TSection& section, std::u16string_view key);

  std::string path_;
  std::vector<TSection> sections_{TSection{}};
  std::vector<TSection> baseline_{TSection{}};  // the content as last read or written
  bool crlf_ = false;
  bool unread_ = false;  // the file exists but could not be read
};

}  // namespace quarnel::platform
