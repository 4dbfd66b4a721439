/*
 * Turns a file name into a palette colour. GetFileColor reduces the name to its extension key and
 * asks the cache; on a miss it searches the ranking or the group map, which BuildExtColorsFixed
 * makes from the comma-separated lists, and stores the result. The cache is keyed by extension
 * alone, so it must be Reset before it is used with a different choice.
 */
#include "engine/treemap/TreemapColors.h"

#include "engine/filetypes/ExtensionKey.h"

namespace quarnel::engine {

const std::array<TPaletteDefault, 13> kPaletteDefaults = {{
    {0x1272DC, 0.7},
    {0x06CBC6, 0.7},
    {0x27931B, 0.8},
    {0xA5286D, 1.0},
    {0x562B97, 0.9},
    {0xDC7C12, 0.9},
    {0xCB060B, 1.6},
    {0x871B93, 1.1},
    {0x0D0DC4, 0.9},
    {0x28966C, 0.7},
    {0xB3E216, 0.7},
    {0x153E60, 1.0},
    {0x484848, 0.0},
}};

// A list's position is the index that BuildExtColorsFixed stores and GetFileColor uses in the
// palette, so reordering the lists recolours files.
TTM_FILEEXTENSIONS DefaultFileExtensions() {
  return {u"mp3,ogg,wav,wma",
          u"mkv,mp4,mpeg,mpg,mov,ogm,ogv,swf,webm,wmv",
          u"bmp,gif,jpeg,jpg,pcx,png,tga,tif,tiff",
          u"7z,ace,arj,cab,gz,gzip,jar,rar,tar,tgz,z,zip",
          u"exe",
          u"dll",
          u"sys",
          u"txt,log",
          u"vdi,vhd,vhdx,qcow",
          u"iso,nrg,bin",
          u"doc,dot,wbk,docx,xls,xlsx,ppt,pptx,pub",
          u"msi",
          u""};
}

namespace {

std::u16string_view TrimBlanks(std::u16string_view s) {
  while (!s.empty() && s.front() <= u' ') s.remove_prefix(1);
  while (!s.empty() && s.back() <= u' ') s.remove_suffix(1);
  return s;
}

}  // namespace

TExtColorsFixed BuildExtColorsFixed(const TTM_FILEEXTENSIONS& groups) {
  TExtColorsFixed fixed;
  for (size_t i = 0; i < groups.size(); ++i) {
    std::u16string_view rest = groups[i];
    while (true) {
      const size_t comma = rest.find(u',');
      // Without a comma the substring is the whole remainder, and the loop ends after it. In "MP3,
      // ,ogg" the blank piece is skipped, leaving ".mp3" and ".ogg".
      const std::u16string_view piece = TrimBlanks(rest.substr(0, comma));
      if (!piece.empty()) fixed.emplace(u'.' + LowerCaseUnits(piece), int(i));  // the first group keeps it
      if (comma == std::u16string_view::npos) break;
      rest = TrimBlanks(rest.substr(comma + 1));
    }
  }
  return fixed;
}

size_t TFileColorCache::Hash(std::u16string_view key) {
  size_t h = 1469598103934665603ull;
  for (char16_t u : key) h = (h ^ u) * 1099511628211ull;
  return h;
}

// Probes slot by slot, wrapping from 255 to 0. The loop has no other bound than an empty slot,
// which exists because Store stops at 128 used slots. On a miss color is left untouched.
bool TFileColorCache::Find(std::u16string_view key, uint32_t& color) const {
  for (size_t i = Hash(key) & (kSlots - 1);; i = (i + 1) & (kSlots - 1)) {
    const TSlot& slot = FSlots[i];
    if (slot.Length == kEmpty) return false;
    if (slot.Length == key.size() && std::u16string_view(slot.Key, slot.Length) == key) {
      color = slot.Color;
      return true;
    }
  }
}

void TFileColorCache::Store(std::u16string_view key, uint32_t color) {
  // Half full at most, so a probe ends soon at an empty slot.
  if (key.size() > kMaxExtKeyLength || FUsed >= kSlots / 2) return;
  size_t i = Hash(key) & (kSlots - 1);
  while (FSlots[i].Length != kEmpty) {
    if (FSlots[i].Length == key.size() && std::u16string_view(FSlots[i].Key, FSlots[i].Length) == key) return;
    i = (i + 1) & (kSlots - 1);
  }
  // The units are copied, so the slot does not depend on the caller's buffer, which in
  // GetFileColor is a local array.
  std::copy(key.begin(), key.end(), FSlots[i].Key);
  FSlots[i].Length = uint8_t(key.size());
  FSlots[i].Color = color;
  ++FUsed;
}

uint32_t GetFileColor(std::u16string_view name, const TFileColorChoice& choice, TFileColorCache& cache) {
  char16_t buffer[kMaxExtKeyLength];
  const std::u16string_view ext = ExtensionKeyInto(name, buffer);
  uint32_t color;
  if (cache.Find(ext, color)) return color;
  // Palette is needed only on a miss, and must not be null then.
  const TTM_PALLETE& palette = *choice.Palette;
  color = palette[12];
  if (choice.ColorBySize) {
    if (choice.Top12) {
      for (size_t k = 0; k < choice.Top12->size() && k < 12; ++k) {
        if ((*choice.Top12)[k] == ext) {
          color = palette[k];
          break;
        }
      }
    }
  } else if (choice.Groups) {
    const auto it = choice.Groups->find(ext);
    if (it != choice.Groups->end() && it->second >= 0 && it->second < int(palette.size()))
      color = palette[size_t(it->second)];
  }
  // The fallback colour is stored too, so extensions without a rank or group also skip the search
  // next time.
  cache.Store(ext, color);
  return color;
}

}  // namespace quarnel::engine
