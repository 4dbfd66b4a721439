#pragma once
// Test-side builders: FILE records byte by byte, and whole in-memory NTFS images around them.

#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quarnel::test {

// FILETIME ticks of a UTC date (1601-based, 100 ns).
inline uint64_t Ticks(int64_t daysSince1899, int64_t seconds = 0) {
  return uint64_t((daysSince1899 + 109205) * 86400 + seconds) * 10000000ull;
}

// Mapping pairs: each run is (length, offset relative to the previous run); no offset = sparse.
struct TRun {
  uint64_t Length;
  std::optional<int64_t> Delta;
};
std::vector<uint8_t> EncodeRuns(const std::vector<TRun>& runs);

struct TListEntry {
  uint32_t Type;
  uint64_t FileRef;
  uint64_t StartingVcn = 0;
};
// The value of an attribute list holding these entries.
std::vector<uint8_t> AttributeListValue(const std::vector<TListEntry>& entries);

class TRecordBuilder {
public:
  explicit TRecordBuilder(uint32_t size = 1024) : FSize(size) {}
  TRecordBuilder& Flags(uint16_t flags) {
    FFlags = flags;
    return *this;
  }
  TRecordBuilder& Folder() { return Flags(3); }
  TRecordBuilder& Base(uint64_t fileRef) {
    FBase = fileRef;
    return *this;
  }
  TRecordBuilder& StandardInfo(uint64_t created, uint64_t modified, uint64_t accessed, uint32_t attributes);
  TRecordBuilder& FileName(uint64_t parent, const std::u16string& name, uint8_t nameSpace = 1);
  TRecordBuilder& ResidentData(size_t length, const std::u16string& stream = u"");
  TRecordBuilder& NonResidentData(uint64_t dataSize, const std::vector<TRun>& runs,
                                  const std::u16string& stream = u"", uint64_t startingVcn = 0);
  TRecordBuilder& AttributeList(const std::vector<TListEntry>& entries);
  // A non-resident attribute list of that many bytes lying in the given runs.
  TRecordBuilder& NonResidentAttributeList(uint64_t bytes, const std::vector<TRun>& runs);
  // Any attribute as given (type, length and the rest): for crafted records.
  TRecordBuilder& RawAttribute(std::vector<uint8_t> bytes) {
    FAttrs.push_back(std::move(bytes));
    return *this;
  }
  // The record with its update sequence applied, as it lies on disk.
  std::vector<uint8_t> Build(uint32_t recNo) const;

private:
  std::vector<uint8_t> Resident(uint32_t type, const std::vector<uint8_t>& value,
                                const std::u16string& name) const;
  uint32_t FSize;
  uint16_t FFlags = 1;
  uint64_t FBase = 0;
  std::vector<std::vector<uint8_t>> FAttrs;
};

// An NTFS volume in memory: boot sector, $MFT (placed along the given extents), $Bitmap,
// $UpCase and the root, plus whatever records a test adds.
class TImageBuilder {
public:
  TImageBuilder(uint32_t clusterSize = 4096, uint32_t recordSize = 1024, uint64_t clusters = 2048);
  // Where the $MFT's clusters lie: (file cluster count, volume cluster) pairs in file order.
  void MftExtents(std::vector<std::pair<uint64_t, uint64_t>> extents) { FMftExtents = std::move(extents); }
  // Replaces or adds a record (as built, update sequence applied).
  void Record(uint64_t n, std::vector<uint8_t> bytes) { FRecords[n] = std::move(bytes); }
  // Bytes placed at a volume cluster.
  void Data(uint64_t lcn, std::vector<uint8_t> bytes) { FData[lcn] = std::move(bytes); }
  // Record 0 as it would be for the current extents (tests may build their own instead).
  TRecordBuilder MftRecord() const;
  uint64_t RecordCount() const;
  std::vector<uint8_t> Build() const;

  uint32_t C, R;
  uint64_t Clusters;
  uint64_t UpcaseLcn = 100, BitmapLcn = 140;
  // $UpCase: units 'a'..'z' map to 'A'..'Z', every other unit to itself, unless changed.
  std::vector<uint16_t> Upcase;

private:
  std::vector<std::pair<uint64_t, uint64_t>> FMftExtents;
  std::map<uint64_t, std::vector<uint8_t>> FRecords;
  std::map<uint64_t, std::vector<uint8_t>> FData;
};

}  // namespace quarnel::test
