/*
 * Builds message catalogues in memory and feeds them to TMoCatalogue::Parse, so the lookups need
 * no file on disk. One entry list is laid out in both byte orders and read back through Find. A
 * good little-endian image is then damaged one field at a time, and the parser has to fail with an
 * error text that names the cause. Those patches rely on the layout BuildMo fixes: a 28-byte
 * header, the key table, the text table right after it, then the strings.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/catalogue/TMoCatalogue.h"

using quarnel::platform::TMoCatalogue;

namespace {

// Overwrites four bytes in place, so b must already reach at + 4. For 0x950412DE the bytes are DE
// 12 04 95 in little-endian order and 95 04 12 DE in big-endian order.
void PutU32(std::string& b, size_t at, uint32_t v, bool bigEndian) {
  for (int i = 0; i < 4; ++i)
    b[at + i] = char(bigEndian ? (v >> (24 - 8 * i)) & 0xFF : (v >> (8 * i)) & 0xFF);
}

// A catalogue as msgfmt lays it out: header, key table, text table, then the strings.
std::string BuildMo(const std::vector<std::pair<std::string, std::string>>& entries, bool bigEndian = false) {
  const uint32_t n = uint32_t(entries.size());
  // A table row takes 8 bytes, length then offset. With the six entries of kEntries the text table
  // starts at 28 + 48 = 76 and the strings at 124.
  const uint32_t keysAt = 28, textsAt = keysAt + 8 * n;
  std::string b(textsAt + 8 * n, '\0');
  PutU32(b, 0, 0x950412DE, bigEndian);
  PutU32(b, 4, 0, bigEndian);
  PutU32(b, 8, n, bigEndian);
  PutU32(b, 12, keysAt, bigEndian);
  PutU32(b, 16, textsAt, bigEndian);
  for (int t = 0; t < 2; ++t)
    for (uint32_t i = 0; i < n; ++i) {
      const std::string& s = t == 0 ? entries[i].first : entries[i].second;
      PutU32(b, (t == 0 ? keysAt : textsAt) + 8 * i, uint32_t(s.size()), bigEndian);
      // Must be written before s is appended, because b.size() is then the place where s will
      // start. The length in the row leaves out the closing NUL.
      PutU32(b, (t == 0 ? keysAt : textsAt) + 8 * i + 4, uint32_t(b.size()), bigEndian);
      b += s;
      b += '\0';
    }
  return b;
}

// The explicit lengths 10 and 13 keep the inner NUL that parts singular from plural. The split
// literal stops \x9F from swallowing the "e" as a further hex digit.
const std::vector<std::pair<std::string, std::string>> kEntries = {
    {"", "Content-Type: text/plain; charset=UTF-8\n"},
    {"File", "Datei"},
    {"Options", "Optionen"},
    {"Untranslated", ""},
    {std::string("file\0files", 10), std::string("Datei\0Dateien", 13)},
    {"Gr\xC3\xB6\xC3\x9F"
     "e",
     "Size \xE2\x82\xAC"},
};

}  // namespace

TEST(MoCatalogue, ReadsBothByteOrders) {
  for (const bool bigEndian : {false, true}) {
    std::string error;
    const auto c = TMoCatalogue::Parse(BuildMo(kEntries, bigEndian), error);
    ASSERT_TRUE(c) << error;
    ASSERT_NE(c->Find("File"), nullptr);
    EXPECT_EQ(*c->Find("File"), "Datei");
    EXPECT_EQ(*c->Find("Options"), "Optionen");
    EXPECT_EQ(c->Find("Untranslated"), nullptr);  // empty translation: use the key
    EXPECT_EQ(c->Find(""), nullptr);              // the header is no entry
    // A plural entry is found by its singular alone, and the text ends at the inner NUL.
    ASSERT_NE(c->Find("file"), nullptr);
    EXPECT_EQ(*c->Find("file"), "Datei");
    EXPECT_EQ(*c->Find("Gr\xC3\xB6\xC3\x9F"
                       "e"),
              "Size \xE2\x82\xAC");
    EXPECT_EQ(c->Find("Missing"), nullptr);
  }
}

TEST(MoCatalogue, RefusesDamagedFilesWithTheReason) {
  const std::string good = BuildMo(kEntries);
  struct Case {
    std::string bytes;
    const char* reason;
  };
  std::vector<Case> cases;
  cases.push_back({"", "too short"});
  cases.push_back({good.substr(0, 20), "too short"});
  {
    std::string b = good;
    b[0] = 'X';
    cases.push_back({b, "magic"});
  }
  {
    std::string b = good;
    PutU32(b, 4, 7u << 16, false);
    cases.push_back({b, "revision"});
  }
  {
    std::string b = good;
    PutU32(b, 8, 0x10000000, false);  // count far beyond the file
    cases.push_back({b, "run past the end"});
  }
  {
    std::string b = good;
    // A 32-bit sum would wrap here: 0xFFFFFFF0 + 48 gives 0x20, which lies inside the file.
    PutU32(b, 16, 0xFFFFFFF0, false);  // text table offset near 4 GB
    cases.push_back({b, "run past the end"});
  }
  {
    std::string b = good;
    // Rows count from 0, so this is the offset word of "File", at byte 40.
    PutU32(b, 28 + 8 * 1 + 4, 0xFFFFFFFF, false);  // key 1 offset
    cases.push_back({b, "key 1"});
  }
  {
    std::string b = good;
    PutU32(b, 28 + 8 * uint32_t(kEntries.size()) + 8 * 2, 0x7FFFFFFF, false);  // text 2 length
    cases.push_back({b, "text 2"});
  }
  // The bytes of the last string are still complete, so the terminator has to be part of the
  // bounds check.
  cases.push_back({good.substr(0, good.size() - 1), "past the end"});  // last NUL cut off
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(TMoCatalogue::Parse(c.bytes, error)) << c.reason;
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
  std::string error;
  EXPECT_FALSE(TMoCatalogue::Load("/nonexistent/default.mo", error));
  EXPECT_NE(error.find("/nonexistent/default.mo"), std::string::npos);
}
