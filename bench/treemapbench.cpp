// Lays out and shades the treemap of a synthetic tree held in memory.
//
//   treemapbench [FILES [WIDTH HEIGHT]]     (default 1,000,000 files at 1920 x 1080)
//
// The tree: one folder per ten files, each new folder under a folder picked at random, files
// spread over the folders, sizes up to 1 MiB with a few large ones. Output lines (stable;
// scripts parse them): files, folders, width, height, skipped (nodes under one pixel),
// draw_s (layout and shading of the whole picture, best of three), draw_labels_s (the same
// with the label strips and outlines; the label texts need the window and are not drawn),
// shade_once_s (the reference: one cushion over every pixel, on one thread, best of three) and
// draw_vs_shade_once (draw_s over it).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "bench/SyntheticRecords.h"
#include "engine/TNTFS_FILES.h"
#include "engine/filetypes/TExtSizes.h"
#include "engine/treemap/TRecordTreemapTree.h"

using namespace quarnel::engine;

int main(int argc, char** argv) {
  const long wanted = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 1000000;
  const int width = argc > 3 ? std::atoi(argv[2]) : 1920;
  const int height = argc > 3 ? std::atoi(argv[3]) : 1080;
  if (wanted < 1 || width < 1 || height < 1) {
    std::fprintf(stderr, "usage: treemapbench [FILES [WIDTH HEIGHT]]\n");
    return 2;
  }
  auto reader = TNTFS_FILES::CreateSlow(u"/nonexistent-treemapbench");
  TNTFS_FILES& r = *reader;
  std::mt19937_64 rng(2026);
  std::vector<PMFT_RECORD> folders;
  quarnel::bench::TRecordMaker maker(r);
  auto add = [&](PMFT_RECORD parent, const std::u16string& name, bool folder) {
    return maker.Add(parent, name, folder);
  };
  folders.push_back(add(nullptr, u"/bench", true));
  const char16_t* exts[] = {u".txt", u".jpg", u".dat", u".cpp", u".h", u".mp3", u"",
                            u".gz",  u".png", u".pdf", u".so",  u".o", u".iso", u".mkv"};
  for (long i = 0; i < wanted; ++i) {
    if (i % 10 == 0) {
      std::u16string name = u"d";
      for (char c : std::to_string(i)) name.push_back(char16_t(c));
      folders.push_back(add(folders[rng() % folders.size()], name, true));
    }
    std::u16string name = u"f";
    for (char c : std::to_string(i)) name.push_back(char16_t(c));
    name += exts[rng() % 14];
    PMFT_RECORD f = add(folders[rng() % folders.size()], name, false);
    f->FileSize = rng() % 1000 == 0 ? rng() % (1ull << 32) : rng() % (1 << 20);
    f->AllocSize = (f->FileSize + 4095) / 4096 * 4096;
  }
  r.MFTRoot = folders[0];
  r.CalculateDirSizes(true, false, true, false, false);

  TExtSizes stats;
  stats.Build({&r}, nullptr);
  const std::vector<std::u16string> top12 = stats.Top12();
  const TTM_PALLETE palette{0x1272DC, 0x06CBC6, 0x27931B, 0xA5286D, 0x562B97, 0xDC7C12, 0xCB060B,
                            0x871B93, 0x0D0DC4, 0x28966C, 0xB3E216, 0x153E60, 0x484848};
  const TFileColorChoice colors{true, &palette, &top12, nullptr};

  std::vector<uint8_t> bits(size_t(width) * 3 * size_t(height));
  const TBgrImage image{bits.data(), width, height, ptrdiff_t(width) * 3};
  TCushionLight light = TCushionLight::Normal();
  light.FastDraw = true;

  uint64_t skipped = 0;
  auto draw = [&](bool labels) {
    double best = 1e30;
    for (int round = 0; round < 3; ++round) {
      const auto start = std::chrono::steady_clock::now();
      TRecordTreemapTree tree(true, colors);
      TTreemapDrawOptions options;
      options.Labels = labels;
      TTreemapWalk<TRecordTreemapTree> walk(tree, image, light, options);
      FillImageRect(image, 0, 0, width, height, 0);
      walk.DrawNode(true, r.MFTRoot, {0, float(width), 0, float(height)}, kRidgeHeight, kRidgeDecay, {});
      const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      if (s < best) best = s;
      skipped = tree.SkippedCount;
    }
    return best;
  };
  const double plain = draw(false);
  const double labelled = draw(true);
  double once = 1e30;
  for (int round = 0; round < 3; ++round) {
    const auto start = std::chrono::steady_clock::now();
    TCushionSurface s;
    RidgeStep(s, kRidgeHeight, {0, float(width), 0, float(height)});
    DrawCushion(image, {0, float(width), 0, float(height)}, s, palette[0], light);
    once = std::min(once, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  std::printf("files %ld\nfolders %zu\nwidth %d\nheight %d\nskipped %llu\ndraw_s %.3f\ndraw_labels_s %.3f\n"
              "shade_once_s %.4f\ndraw_vs_shade_once %.2f\n",
              wanted, folders.size(), width, height, (unsigned long long)skipped, plain, labelled, once,
              plain / once);
  return 0;
}
