/*
 * Loads compiled gettext catalogues and looks up translations in them. Load reads the file into
 * memory up to a size limit, Parse checks the header, tables and string bounds before copying the
 * strings out, and Find searches the result. Failures return nullopt with a message in error, and
 * one bad entry rejects the whole catalogue.
 */
#include "platform/catalogue/TMoCatalogue.h"

#include <fstream>
#include <iterator>

namespace quarnel::platform {

namespace {

constexpr uint32_t kMagic = 0x950412DE;
constexpr uint32_t kMagicSwapped = 0xDE120495;
constexpr size_t kMaxFileBytes = 64u << 20;

// Assembles the value byte by byte, so the host's byte order does not matter: bytes 12 34 56 78
// give 0x78563412, or 0x12345678 when swapped. The uint8_t cast stops bytes from 0x80 up being
// sign-extended. The caller must have checked that four bytes exist at that offset.
uint32_t ReadU32(std::string_view b, size_t at, bool swapped) {
  const auto byte = [&](size_t i) { return uint32_t(uint8_t(b[at + i])); };
  return swapped ? (byte(0) << 24) | (byte(1) << 16) | (byte(2) << 8) | byte(3)
                 : byte(0) | (byte(1) << 8) | (byte(2) << 16) | (byte(3) << 24);
}

}  // namespace

std::optional<TMoCatalogue> TMoCatalogue::Parse(std::string_view b, std::string& error) {
  if (b.size() < 28) {
    error = "catalogue too short for its header (" + std::to_string(b.size()) + " bytes)";
    return std::nullopt;
  }
  const uint32_t magic = ReadU32(b, 0, false);
  if (magic != kMagic && magic != kMagicSwapped) {
    error = "not a catalogue: bad magic number at offset 0";
    return std::nullopt;
  }
  const bool swapped = magic == kMagicSwapped;
  const uint32_t revision = ReadU32(b, 4, swapped);
  // The upper 16 bits are the major revision: 0x00010002 is accepted, 0x00020000 is refused.
  if ((revision >> 16) > 1) {
    error = "unknown catalogue revision " + std::to_string(revision) + " at offset 4";
    return std::nullopt;
  }
  // Held in 64 bits so the range checks cannot wrap; a count of 0x20000000 times 8 would become 0
  // in 32 bits.
  const uint64_t count = ReadU32(b, 8, swapped);
  const uint64_t keysAt = ReadU32(b, 12, swapped);
  const uint64_t textsAt = ReadU32(b, 16, swapped);
  // Each table entry is a length and an offset of four bytes each.
  if (keysAt + count * 8 > b.size() || textsAt + count * 8 > b.size()) {
    error = "string tables of " + std::to_string(count) + " entries run past the end of the catalogue";
    return std::nullopt;
  }
  TMoCatalogue catalogue;
  for (uint64_t i = 0; i < count; ++i) {
    std::string_view parts[2];
    for (int t = 0; t < 2; ++t) {
      const size_t entryAt = size_t((t == 0 ? keysAt : textsAt) + i * 8);
      const uint64_t length = ReadU32(b, entryAt, swapped);
      const uint64_t offset = ReadU32(b, entryAt + 4, swapped);
      // In a 100-byte catalogue, offset 90 with length 9 passes, its NUL being byte 99; length 10
      // fails.
      if (offset + length >= b.size()) {  // the terminating NUL must be inside too
        error = std::string(t == 0 ? "key" : "text") + " " + std::to_string(i) + " at offset " +
                std::to_string(offset) + " runs past the end of the catalogue";
        return std::nullopt;
      }
      parts[t] = b.substr(size_t(offset), size_t(length));
    }
    // Plurals: "singular\0plural" and "form0\0form1..."; only the first form is used.
    const std::string_view key = parts[0].substr(0, parts[0].find('\0'));
    const std::string_view text = parts[1].substr(0, parts[1].find('\0'));
    if (key.empty() || text.empty()) continue;  // the header entry, or an untranslated one
    // Copied into owned strings, because the views point into a buffer that Load drops on return.
    catalogue.FEntries.emplace(std::string(key), std::string(text));
  }
  return catalogue;
}

std::optional<TMoCatalogue> TMoCatalogue::Load(const std::string& path, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot open catalogue " + path;
    return std::nullopt;
  }
  std::string bytes;
  char buffer[65536];
  // The last, partly filled read reports failure, so gcount is what keeps the file's tail from
  // being lost.
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    bytes.append(buffer, size_t(in.gcount()));
    if (bytes.size() > kMaxFileBytes) {
      error = "catalogue " + path + " is larger than 64 MB";
      return std::nullopt;
    }
  }
  auto result = Parse(bytes, error);
  if (!result) error = path + ": " + error;
  return result;
}

// The pointer refers to a string inside the catalogue and must not outlive it. Untranslated
// entries were skipped by Parse, so they give nullptr just like unknown keys.
const std::string* TMoCatalogue::Find(std::string_view key) const {
  const auto it = FEntries.find(key);
  return it == FEntries.end() ? nullptr : &it->second;
}

}  // namespace quarnel::platform
