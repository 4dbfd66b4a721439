#include <gtest/gtest.h>

#include "engine/treemap/TreemapColors.h"

using namespace quarnel::engine;

namespace {

TTM_PALLETE Numbered() {
  TTM_PALLETE p;
  for (size_t i = 0; i < p.size(); ++i) p[i] = uint32_t(100 + i);
  return p;
}

TEST(BuildExtColorsFixed, SplitsTrimsLowerCasesAndKeepsTheLowerGroup) {
  TTM_FILEEXTENSIONS g;
  g[0] = u" MP3 , ogg,,wav ";
  g[2] = u"mp3,Flac";
  g[12] = u"never";  // the thirteenth list is read like the others when not empty
  const TExtColorsFixed f = BuildExtColorsFixed(g);
  const TExtColorsFixed want = {{u".mp3", 0}, {u".ogg", 0}, {u".wav", 0}, {u".flac", 2}, {u".never", 12}};
  EXPECT_EQ(f, want);
  EXPECT_EQ(BuildExtColorsFixed(DefaultFileExtensions()).at(u".tar"), 3);
}

TEST(GetFileColor, BySizeRankAndByGroup) {
  const TTM_PALLETE pal = Numbered();
  std::vector<std::u16string> top(12, u"*");
  top[0] = u".iso";
  top[1] = u"";  // files without an extension rank second
  const TExtColorsFixed groups = BuildExtColorsFixed(DefaultFileExtensions());
  const TFileColorChoice bySize{true, &pal, &top, &groups};
  const TFileColorChoice byGroup{false, &pal, &top, &groups};

  const struct {
    const TFileColorChoice* choice;
    std::u16string_view name;
    uint32_t want;
  } cases[] = {
      {&bySize, u"a.ISO", 100},
      {&bySize, u"Makefile", 101},
      {&bySize, u"n.abcdefghijklmno", 101},  // 16 characters: no extension
      {&bySize, u"x.tar", 112},
      {&byGroup, u"b.TAR", 103},
      {&byGroup, u"c.mp3", 100},
      {&byGroup, u"Makefile", 112},
      {&byGroup, u"a.iso", 109},
      {&byGroup, u"q.unknown", 112},
  };
  for (const auto& c : cases) {
    TFileColorCache cache;
    EXPECT_EQ(GetFileColor(c.name, *c.choice, cache), c.want)
        << std::string(c.name.begin(), c.name.end()) << (c.choice->ColorBySize ? " size" : " group");
  }

  // With fewer than twelve extensions the filler entries match no file, not even one without a dot.
  std::vector<std::u16string> fewer(12, u"*");
  fewer[0] = u".iso";
  TFileColorCache cache;
  EXPECT_EQ(GetFileColor(u"README", {true, &pal, &fewer, &groups}, cache), 112u);
  // Cleared statistics rank nothing.
  const std::vector<std::u16string> cleared;
  cache.Reset();
  EXPECT_EQ(GetFileColor(u"a.iso", {true, &pal, &cleared, &groups}, cache), 112u);
}

TEST(GetFileColor, CachesTheLastExtensionUntilReset) {
  TTM_PALLETE pal = Numbered();
  std::vector<std::u16string> top(12, u"*");
  top[0] = u".txt";
  const TExtColorsFixed groups;
  const TFileColorChoice choice{true, &pal, &top, &groups};
  TFileColorCache cache;
  EXPECT_EQ(GetFileColor(u"a.txt", choice, cache), 100u);
  pal[0] = 7;  // changed behind the cache's back: the next look-up of .txt still answers 100
  EXPECT_EQ(GetFileColor(u"b.TXT", choice, cache), 100u);
  cache.Reset();
  EXPECT_EQ(GetFileColor(u"b.txt", choice, cache), 7u);
  EXPECT_EQ(GetFileColor(u"c.bin", choice, cache), 112u);
}

// Far more extensions than the look-up table keeps: every one still gets its own colour.
TEST(GetFileColor, ManyExtensionsStayRight) {
  const TTM_PALLETE pal = Numbered();
  std::vector<std::u16string> top(12, u"*");
  top[3] = u".e299";
  const TExtColorsFixed groups;
  const TFileColorChoice choice{true, &pal, &top, &groups};
  TFileColorCache cache;
  for (int round = 0; round < 2; ++round)
    for (int i = 0; i < 300; ++i) {
      std::u16string name = u"f.E";
      for (char c : std::to_string(i)) name.push_back(char16_t(c));
      EXPECT_EQ(GetFileColor(name, choice, cache), i == 299 ? pal[3] : pal[12]) << i;
    }
  // A name without an extension, and one whose extension is too long to be a key.
  EXPECT_EQ(GetFileColor(u"README", choice, cache), pal[12]);
  EXPECT_EQ(GetFileColor(u"a.averyveryverylongext", choice, cache), pal[12]);
}

}  // namespace
