/*
 * Makes each record through one lambda that names, links, sizes and counts it, then runs the size
 * roll-up and the name numbering once the tree is complete. Sizes come from a fixed seed, so equal
 * arguments give equal trees. The returned TBuilt owns the reader; its count includes the root and
 * the folders.
 */
#pragma once
// A synthetic scan result for the view benchmarks: a root, 100 folders of 100 sub-folders
// each and files spread over them (or, flat, every file directly under the root), rolled up
// and numbered in name order as after a scan.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/TNTFS_FILES.h"

namespace quarnel::bench {

using engine::PMFT_RECORD;

struct TBuilt {
  std::unique_ptr<engine::TNTFS_FILES> reader;
  size_t records = 0;
};

inline TBuilt Build(size_t records, bool flat) {
  TBuilt b;
  b.reader = engine::TNTFS_FILES::CreateSlow(u"/nonexistent-treebench");
  engine::TNTFS_FILES& r = *b.reader;
  uint64_t next = 24;
  auto add = [&](PMFT_RECORD parent, const std::u16string& name, bool folder, uint64_t size) {
    PMFT_RECORD p = r.NewRecord();
    // Only the root has no parent and takes 5; the others count up from 24, so no two share a
    // number.
    p->RecNo = parent ? next++ : 5;
    r.Store().SetName(*p, name);
    p->ParentMFTRec = parent;
    p->ParentRec = parent ? parent->RecNo : 0;
    p->FileRecFlags = folder ? 3 : 1;
    p->FileSize = size;
    // Rounds up to whole blocks of 4096: 5000 gives 8192, 0 stays 0.
    p->AllocSize = (size + 4095) / 4096 * 4096;
    p->ModifiedDate = 45000 + double(next % 1000) / 7;
    r.AddFileRec(p);
    if (folder) r.AddDirRec(p);
    ++b.records;
    return p;
  };
  PMFT_RECORD root = add(nullptr, u"/bench", true, 0);
  r.MFTRoot = root;
  uint64_t seed = 12345;
  auto rnd = [&seed] {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    return seed >> 33;
  };
  if (flat) {
    for (size_t i = 1; i < records; ++i)
      add(root, u"file" + std::u16string(1, u'a' + i % 26) + u".dat", false, rnd() % 100000);
  } else {
    std::vector<PMFT_RECORD> leaves;
    for (int i = 0; i < 100; ++i) {
      PMFT_RECORD d =
          add(root, u"dir" + std::u16string(1, u'A' + i % 26) + std::u16string(1, u'0' + i / 26), true, 0);
      for (int j = 0; j < 100; ++j)
        leaves.push_back(add(d, u"sub" + std::u16string(1, u'a' + j % 26), true, 0));
    }
    std::u16string name = u"f?.bin";
    // Counts records, not files: root and folders already make 10,101, so 1,000,000 leaves 989,899
    // files, and a request below 10,101 adds none.
    for (size_t i = 0; b.records < records; ++i) {
      name[1] = static_cast<char16_t>(u'a' + i % 26);
      add(leaves[i % leaves.size()], name, false, rnd() % 1000000);
    }
  }
  r.CalculateDirSizes(true, false, true, false, false);
  int32_t counter = 0;
  r.SetNameSortIndex(root, counter);
  return b;
}

}  // namespace quarnel::bench
