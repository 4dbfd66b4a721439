#pragma once
// Hand-made records for the engine benchmarks: numbered as a walk numbers them (the root 5,
// the rest from 24 on), listed in the reader's lists as they are made.

#include <chrono>
#include <cstdint>
#include <string>

#include "engine/TNTFS_FILES.h"

namespace quarnel::bench {

// n in decimal digits, for names.
inline std::u16string Digits(uint64_t n) {
  std::u16string s;
  for (char c : std::to_string(n)) s.push_back(char16_t(c));
  return s;
}

// Seconds that f takes.
template <typename F>
double SecondsOf(F f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

class TRecordMaker {
public:
  explicit TRecordMaker(engine::TNTFS_FILES& reader) : FReader(reader) {}
  engine::PMFT_RECORD Add(engine::PMFT_RECORD parent, const std::u16string& name, bool folder,
                          engine::TDateTime modified = 0) {
    engine::PMFT_RECORD p = FReader.NewRecord();
    p->RecNo = FNext;
    FNext = FNext == 5 ? 24 : FNext + 1;
    FReader.Store().SetName(*p, name);
    p->ParentMFTRec = parent;
    p->ParentRec = parent ? parent->RecNo : 0;
    p->FileRecFlags = folder ? 2 : 0;
    p->ModifiedDate = modified;
    FReader.AddFileRec(p);
    if (folder) FReader.AddDirRec(p);
    return p;
  }

private:
  engine::TNTFS_FILES& FReader;
  uint64_t FNext = 5;
};

}  // namespace quarnel::bench
