/*
 * Parses mount-table text line by line: split at blanks, find the "-" that closes the optional
 * fields, convert the numbers, then decode the escapes. Decoding comes last because a decoded
 * blank inside a path would otherwise split its field. A line that fails a check is skipped and
 * parsing goes on with the next.
 */
#include "platform/drives/MountInfo.h"

#include <charconv>

namespace quarnel::platform {

namespace {

// Runs of blanks count as one separator; the returned views point into the caller's text and must
// not outlive it.
std::vector<std::string_view> SplitBlanks(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && line[i] == ' ') ++i;
    const size_t start = i;
    while (i < line.size() && line[i] != ' ') ++i;
    if (i > start) fields.push_back(line.substr(start, i - start));
  }
  return fields;
}

// The whole field must be a number: "8x" and an empty field both fail.
template <typename T>
bool ToNumber(std::string_view s, T& value) {
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  return ec == std::errc() && end == s.data() + s.size();
}

}  // namespace

std::string DecodeMountEscapes(std::string_view field) {
  std::string out;
  out.reserve(field.size());
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size()) {
      // The first digit may reach 3 and the others 7, so the value fits a byte: "\040" gives 0*64
      // + 4*8 + 0 = 32, a blank.
      const auto d = [&](size_t k) { return field[i + k] >= '0' && field[i + k] <= '3' + (k > 1 ? 4 : 0); };
      if (d(1) && d(2) && d(3)) {
        out.push_back(
            static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0')));
        i += 3;
        continue;
      }
    }
    out.push_back(field[i]);
  }
  return out;
}

std::vector<TMountEntry> ParseMountInfo(std::string_view text) {
  std::vector<TMountEntry> entries;
  while (!text.empty()) {
    const size_t nl = text.find('\n');
    const std::string_view line = text.substr(0, nl);
    text = nl == text.npos ? std::string_view() : text.substr(nl + 1);
    const auto f = SplitBlanks(line);
    // The search starts after the six fixed fields, so a "-" among them is not taken for the
    // separator.
    size_t dash = 6;
    while (dash < f.size() && f[dash] != "-") ++dash;
    if (f.size() < 6 || dash + 2 >= f.size()) continue;
    TMountEntry e;
    const size_t colon = f[2].find(':');
    if (!ToNumber(f[0], e.mountId) || !ToNumber(f[1], e.parentId) || colon == f[2].npos ||
        !ToNumber(f[2].substr(0, colon), e.major) || !ToNumber(f[2].substr(colon + 1), e.minor))
      continue;
    e.root = DecodeMountEscapes(f[3]);
    e.mountPoint = DecodeMountEscapes(f[4]);
    e.mountOptions = DecodeMountEscapes(f[5]);
    e.fsType = DecodeMountEscapes(f[dash + 1]);
    e.source = DecodeMountEscapes(f[dash + 2]);
    if (dash + 3 < f.size()) e.superOptions = DecodeMountEscapes(f[dash + 3]);
    entries.push_back(std::move(e));
  }
  return entries;
}

}  // namespace quarnel::platform
