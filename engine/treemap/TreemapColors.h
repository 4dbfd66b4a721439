#pragma once
// The treemap's colours: a 13-colour palette (twelve for the size ranks or extension groups,
// the thirteenth for every other file and the background), twelve groups of extensions, and
// the choice of a file's colour by the rank of its extension or by its group. Colours are
// 0x00BBGGRR. Pure functions; the main window owns the palette, the groups and the cache.

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/filetypes/ExtensionKey.h"

namespace quarnel::engine {

using TTM_PALLETE = std::array<uint32_t, 13>;
// Entry i: the extensions of group i + 1, comma-separated, without dots; entry 12 stays empty.
using TTM_FILEEXTENSIONS = std::array<std::u16string, 13>;

// A default palette entry: the base colour with its HLS luminance scaled by the factor
// (0: the base used as it is).
struct TPaletteDefault {
  uint32_t Base;
  double LuminanceFactor;
};
extern const std::array<TPaletteDefault, 13> kPaletteDefaults;

TTM_FILEEXTENSIONS DefaultFileExtensions();

// ".ext" (lower case) -> group index. An extension named in two groups stays with the lower.
using TExtColorsFixed = std::map<std::u16string, int, std::less<>>;
TExtColorsFixed BuildExtColorsFixed(const TTM_FILEEXTENSIONS& groups);

// What a colour is chosen by.
struct TFileColorChoice {
  bool ColorBySize = true;
  const TTM_PALLETE* Palette = nullptr;
  // ExtSizesTop12: twelve keys, or none while the statistics are cleared; only the first
  // twelve are compared.
  const std::vector<std::u16string>* Top12 = nullptr;
  const TExtColorsFixed* Groups = nullptr;  // ExtColorsFixed
};

// The colours looked up since the last Reset, by extension key. Reset whenever the palette,
// the mode, the groups or the ranking change, so the next look-ups compute afresh. A drawing
// asks for hundreds of thousands of files over a few dozen extensions: the table answers
// without building a string per file.
class TFileColorCache {
public:
  void Reset() {
    for (TSlot& slot : FSlots) slot.Length = kEmpty;
    FUsed = 0;
  }
  // The stored colour of the key, or false.
  bool Find(std::u16string_view key, uint32_t& color) const;
  // Keeps the colour of the key; a full table keeps nothing more until the next Reset.
  void Store(std::u16string_view key, uint32_t color);

private:
  static constexpr size_t kSlots = 256;  // a power of two
  static constexpr uint8_t kEmpty = 0xFF;
  struct TSlot {
    char16_t Key[kMaxExtKeyLength];
    uint8_t Length = kEmpty;
    uint32_t Color = 0;
  };
  static size_t Hash(std::u16string_view key);
  std::array<TSlot, kSlots> FSlots{};
  size_t FUsed = 0;
};

// The colour of a file by its name.
uint32_t GetFileColor(std::u16string_view name, const TFileColorChoice& choice, TFileColorCache& cache);

}  // namespace quarnel::engine
