/*
 * Keeps the parsed text as a list of sections, each a list of lines, where index 0 holds whatever
 * stands before the first header and is passed over by lookups by name. Reads and writes work on
 * sections_, while baseline_ remembers the content last loaded, saved or accepted. Save writes
 * sections_ out whole; SaveChanges compares the two lists and replays only the differences onto a
 * freshly loaded second TIniFile. After a failed Load, unread_ blocks both ways of saving until a
 * Load succeeds.
 */
#include "platform/ini/TIniFile.h"

#include <sys/stat.h>

#include <cerrno>

#include "platform/cmdline/TStartupValues.h"
#include "platform/files/AtomicFile.h"
#include "platform/text/Cp1252.h"

namespace quarnel::platform {

namespace {

// Folds only A to Z, by adding 32 ('A' 65 becomes 'a' 97), so accented letters must match exactly.
bool SameName(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto x = a[i], y = b[i];
    if (x >= u'A' && x <= u'Z') x += 32;
    if (y >= u'A' && y <= u'Z') y += 32;
    if (x != y) return false;
  }
  return true;
}

std::u16string_view Trim(std::u16string_view s) {
  while (!s.empty() && (s.front() == u' ' || s.front() == u'\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == u' ' || s.back() == u'\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

bool TIniFile::Load(std::string* errorText) {
  struct stat st {};
  // Only ENOENT counts as a missing file. Any other stat error goes on to ReadWholeFile, which
  // decides and fills errorText.
  if (stat(path_.c_str(), &st) != 0 && errno == ENOENT) {
    LoadFromText({});
    unread_ = false;
    return true;
  }
  const auto bytes = ReadWholeFile(path_, errorText);
  LoadFromText(bytes ? *bytes : std::string());
  unread_ = !bytes;
  return bytes.has_value();
}

void TIniFile::LoadFromText(std::string_view bytes) {
  // Section 0 is there from the start, so sections_.back() is valid even for lines ahead of any
  // header.
  sections_.assign(1, TSection{});
  crlf_ = false;
  const std::u16string text = Cp1252ToUtf16(bytes);
  std::u16string_view rest = text;
  while (!rest.empty()) {
    const size_t nl = rest.find(u'\n');
    std::u16string_view line = rest.substr(0, nl);
    // A last line without a newline is still taken, and a newline at the very end adds no extra
    // empty line.
    rest = nl == rest.npos ? std::u16string_view() : rest.substr(nl + 1);
    if (!line.empty() && line.back() == u'\r') {
      line.remove_suffix(1);
      // One CRLF line is enough for the whole text to be saved with CRLF ends.
      crlf_ = true;
    }
    const auto trimmed = Trim(line);
    // Searches from the right, so "[a]b]" yields the name "a]b".
    const size_t close = trimmed.rfind(u']');
    if (trimmed.starts_with(u'[') && close != trimmed.npos) {
      sections_.push_back(TSection{std::u16string(Trim(trimmed.substr(1, close - 1))), {}});
      continue;
    }
    TLine entry;
    const size_t eq = line.find(u'=');
    if (eq != line.npos && !trimmed.starts_with(u';') && !trimmed.starts_with(u'#')) {
      entry.isEntry = true;
      // The key loses its surrounding blanks but the value keeps them: "size = 5" becomes key
      // "size" and value " 5", and is saved as "size= 5".
      entry.key = Trim(line.substr(0, eq));
      entry.value = line.substr(eq + 1);
    } else {
      entry.raw = line;
    }
    sections_.back().lines.push_back(std::move(entry));
  }
  // The text just parsed is the starting point for HasChanges and SaveChanges, so a fresh load
  // reports no changes.
  baseline_ = sections_;
}

std::string TIniFile::SaveToText() const {
  std::u16string text;
  const std::u16string_view eol = crlf_ ? u"\r\n" : u"\n";
  for (size_t s = 0; s < sections_.size(); ++s) {
    // Section 0 has no header of its own, so none is written for it.
    if (s > 0) text += u"[" + sections_[s].name + u"]" + std::u16string(eol);
    for (const auto& line : sections_[s].lines) {
      text += line.isEntry ? line.key + u"=" + line.value : line.raw;
      text += eol;
    }
  }
  return Utf16ToCp1252(text);
}

bool TIniFile::Save(std::string* errorText) {
  if (unread_) {
    if (errorText) *errorText = "\"" + path_ + "\" was not read, so it is not overwritten";
    return false;
  }
  if (!WriteFileAtomically(path_, SaveToText(), errorText)) return false;
  baseline_ = sections_;
  return true;
}

bool TIniFile::HasChanges() const {
  // Reduces a section to its key and value pairs, so differing comments or blank lines do not
  // count as a change. The views point into the section and must not outlive it.
  const auto entries = [](const TSection& s) {
    std::vector<std::pair<std::u16string_view, std::u16string_view>> e;
    for (const auto& line : s.lines)
      if (line.isEntry) e.emplace_back(line.key, line.value);
    return e;
  };
  if (sections_.size() != baseline_.size()) return true;
  for (size_t s = 0; s < sections_.size(); ++s)
    if (sections_[s].name != baseline_[s].name || entries(sections_[s]) != entries(baseline_[s])) return true;
  return false;
}

// Suppose a=1 and b=2 were loaded, then a was set to 5 and b deleted here, while another program
// added c=3. The file ends up with a=5 and c=3. A key changed on both sides takes this object's
// value.
bool TIniFile::SaveChanges(std::string* errorText) {
  if (unread_) {
    if (errorText) *errorText = "\"" + path_ + "\" was not read, so it is not overwritten";
    return false;
  }
  TIniFile disk(path_);
  // The second object also takes its line ends, comments and key order from the disk, so those
  // survive the save. An early return here leaves baseline_ alone and the changes pending.
  if (!disk.Load(errorText)) return false;
  for (size_t s = 1; s < baseline_.size(); ++s) {
    const TSection& before = baseline_[s];
    // Looks in the current content: a section that was loaded but is gone now was erased here, so
    // it is erased on disk as well.
    const TSection* now = FindSection(before.name);
    if (!now) {
      disk.EraseSection(before.name);
      continue;
    }
    for (const auto& line : before.lines)
      if (line.isEntry && !FindEntry(*now, line.key)) disk.DeleteKey(before.name, line.key);
  }
  for (size_t s = 1; s < sections_.size(); ++s) {
    const TSection& now = sections_[s];
    const TSection* before = FindSectionIn(baseline_, now.name);
    for (const auto& line : now.lines) {
      if (!line.isEntry) continue;
      const TLine* old = before ? FindEntry(*before, line.key) : nullptr;
      // Writes a key that is new or whose value differs from the baseline; the comparison is
      // exact, so a change of case or blanks in the value counts.
      if (!old || old->value != line.value) disk.WriteString(now.name, line.key, line.value);
    }
  }
  if (!disk.Save(errorText)) return false;
  // This object keeps its own view: a key another program changed stays that program's until
  // this one changes it.
  baseline_ = sections_;
  return true;
}

const TIniFile::TSection* TIniFile::FindSectionIn(const std::vector<TSection>& sections,
                                                  std::u16string_view name) {
  // Starts at 1 so that an empty name never matches the unnamed lines at index 0. With repeated
  // sections of one name, the first wins.
  for (size_t s = 1; s < sections.size(); ++s)
    if (SameName(sections[s].name, name)) return &sections[s];
  return nullptr;
}

const TIniFile::TSection* TIniFile::FindSection(std::u16string_view name) const {
  return FindSectionIn(sections_, name);
}

TIniFile::TSection* TIniFile::FindSection(std::u16string_view name) {
  // Dropping const is sound because this overload runs only on a non-const object; it keeps the
  // search in one place.
  return const_cast<TSection*>(static_cast<const TIniFile*>(this)->FindSection(name));
}

const TIniFile::TLine* TIniFile::FindEntry(const TSection& section, std::u16string_view key) {
  for (const auto& line : section.lines)
    if (line.isEntry && SameName(line.key, key)) return &line;
  return nullptr;
}

std::u16string TIniFile::ReadString(std::u16string_view section, std::u16string_view key,
                                    std::u16string_view defaultValue) const {
  const TSection* s = FindSection(section);
  const TLine* line = s ? FindEntry(*s, key) : nullptr;
  // Converting to a view gives both branches one type; the result is a copy, so it stays valid
  // when the line is changed later.
  return std::u16string(line ? std::u16string_view(line->value) : defaultValue);
}

void TIniFile::WriteString(std::u16string_view section, std::u16string_view key, std::u16string_view value) {
  std::u16string clean(value);
  for (auto& u : clean)
    if (u == u'\r' || u == u'\n') u = u' ';
  TSection* s = FindSection(section);
  if (!s) {
    sections_.push_back(TSection{std::u16string(section), {}});
    // Taken after push_back, which may move the sections and would invalidate an earlier pointer.
    s = &sections_.back();
  }
  // An existing entry is changed in place and keeps its position and the spelling of its key.
  if (auto* line = const_cast<TLine*>(FindEntry(*s, key))) {
    line->value = std::move(clean);
    return;
  }
  // New keys go after the last entry, before trailing blank lines that separate sections.
  auto pos = s->lines.end();
  while (pos != s->lines.begin() && !std::prev(pos)->isEntry && std::prev(pos)->raw.empty()) --pos;
  // For the lines "a=1", "", "" the new key lands at index 1, above both blanks. A comment at the
  // end stops the walk back, so the key goes below it.
  s->lines.insert(pos, TLine{true, std::u16string(key), std::move(clean), {}});
}

int32_t TIniFile::ReadInteger(std::u16string_view section, std::u16string_view key,
                              int32_t defaultValue) const {
  int32_t value = 0;
  // Values keep their blanks when loaded, so " 5" is trimmed before parsing. The temporary string
  // lives until the whole return expression is done, which keeps the trimmed view valid.
  return ParseWholeNumber(Trim(ReadString(section, key)), value) ? value : defaultValue;
}

void TIniFile::WriteInteger(std::u16string_view section, std::u16string_view key, int32_t value) {
  const std::string digits = std::to_string(value);
  // The digits and the minus sign are ASCII, so widening them one by one gives correct UTF-16.
  WriteString(section, key, std::u16string(digits.begin(), digits.end()));
}

std::optional<bool> TIniFile::ParseBool(std::u16string_view text) {
  text = Trim(text);
  for (std::u16string_view yes : {u"true", u"yes", u"y"})
    if (SameName(text, yes)) return true;
  for (std::u16string_view no : {u"false", u"no", u"n"})
    if (SameName(text, no)) return false;
  return std::nullopt;
}

bool TIniFile::ReadBool(std::u16string_view section, std::u16string_view key, bool defaultValue) const {
  if (!ValueExists(section, key)) return defaultValue;
  // A value that is present but not a recognised word also gives defaultValue.
  return ParseBool(ReadString(section, key)).value_or(defaultValue);
}

void TIniFile::WriteBool(std::u16string_view section, std::u16string_view key, bool value) {
  WriteString(section, key, value ? u"TRUE" : u"FALSE");
}

bool TIniFile::SectionExists(std::u16string_view section) const { return FindSection(section) != nullptr; }

bool TIniFile::ValueExists(std::u16string_view section, std::u16string_view key) const {
  const TSection* s = FindSection(section);
  return s && FindEntry(*s, key);
}

std::vector<std::u16string> TIniFile::ReadSections() const {
  std::vector<std::u16string> names;
  // Lists names in file order, so a name that occurs twice appears twice.
  for (size_t s = 1; s < sections_.size(); ++s) names.push_back(sections_[s].name);
  return names;
}

std::vector<std::u16string> TIniFile::ReadSection(std::u16string_view section) const {
  std::vector<std::u16string> keys;
  if (const TSection* s = FindSection(section))
    for (const auto& line : s->lines)
      if (line.isEntry) keys.push_back(line.key);
  return keys;
}

void TIniFile::EraseSection(std::u16string_view section) {
  for (size_t s = 1; s < sections_.size();) {
    if (SameName(sections_[s].name, section)) {
      // Erasing moves the next section into index s, so s advances only when nothing was removed.
      // Each section of that name goes, not just the first.
      sections_.erase(sections_.begin() + static_cast<ptrdiff_t>(s));
    } else {
      ++s;
    }
  }
}

void TIniFile::DeleteKey(std::u16string_view section, std::u16string_view key) {
  // Removes each entry of that key in the first section of that name, so a repeated key cannot
  // resurface with its second value.
  if (TSection* s = FindSection(section))
    std::erase_if(s->lines, [&](const TLine& l) { return l.isEntry && SameName(l.key, key); });
}

}  // namespace quarnel::platform
