// Master-file-table dump files: the $MFT's bytes as they lie on the volume, then a trailer
// with the volume data ("VOLDATA2", 96 bytes, the drive letter). Read back through the same
// pipeline as a volume.

#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "engine/EngineError.h"
#include "engine/TNTFS_FILES.h"
#include "platform/DebugLog.h"
#include "platform/text/Utf.h"
#include "platform/volume/TVolume.h"

namespace quarnel::engine {

using platform::DebugLog;

namespace {

constexpr size_t kCopyBuffer = 2 * 1024 * 1024;
// 8 bytes of tag, 96 of volume data and 1 letter; the older form below has a 7-byte tag and no
// letter, 7 + 96 = 103.
constexpr size_t kTrailer2 = 105;  // "VOLDATA2", volume data, letter
constexpr size_t kTrailer1 = 103;  // "VOLDATA", volume data

std::string Hex(uint64_t v) {
  char b[24];
  std::snprintf(b, sizeof b, "%llx", static_cast<unsigned long long>(v));
  return b;
}

}  // namespace

std::string TNTFS_FILES::SaveFileToStream(const TMFT_WORKRECORD& mft, std::ostream& out, bool UseMFTExtents) {
  if (!FVolume || FDescriptor.Kind != TSourceKind::Volume) return "A dump needs an open volume";
  const uint32_t C = FVolData.BytesPerCluster, R = FVolData.BytesPerFileRecordSegment;
  const uint64_t total = mft.Rec.FileSize;
  DebugLog(std::string("SaveFileToStream, UseMFTExtents=") + (UseMFTExtents ? "1" : "0"));
  DebugLog("FileSize=" + Hex(total));
  auto report = [&](int percent, uint64_t done) {
    if (OnProgress) OnProgress(index, percent, int64_t(done), int64_t(total));
  };
  auto percentOf = [&](uint64_t done) { return total ? int(done * 100 / total) : 0; };
  std::vector<uint8_t> buffer(kCopyBuffer);
  const bool byExtents = UseMFTExtents && FMFTExtentsAvailable;
  uint64_t cluster = 0, written = 0, reads = 0;
  while (written < total) {
    report(0, 0);
    const auto pos =
        byExtents ? GetClusterPos2(FMFTExtents, cluster, C) : GetClusterPos(mft.DataRuns, cluster, C);
    DebugLog(std::string(byExtents ? "GetClusterPos2" : "GetClusterPos") + " nextcluster: " + Hex(cluster) +
             ", location=" + Hex(pos ? pos->Position : 1) +
             ", numclustersfromhere=" + Hex(pos ? pos->Count : 0));
    if (!pos || pos->Count == 0) {
      DebugLog("Failed to locate");
      if (mft.Rec.RecNo != 0)
        return "The table could not be located beyond cluster " + std::to_string(cluster);
      DebugLog("Fallback to ReadMFTRecord function");
      std::vector<uint8_t> rec(R);
      uint64_t counted = 0;
      for (uint64_t r = written / R; r < total / R; ++r) {
        if (ReadMFTRecord(r, rec)) {
          // Already fixed up: a zero update sequence count keeps the reader from fixing it again.
          rec[6] = rec[7] = 0;
          if ((++counted % 100) == 0) report(percentOf(written), written);
        }
        out.write(reinterpret_cast<const char*>(rec.data()), R);
        if (!out) return "Could not write the dump after " + std::to_string(written) + " bytes";
        written += R;
      }
      break;
    }
    uint64_t bytes;
    if (__builtin_mul_overflow(pos->Count, uint64_t(C), &bytes)) bytes = UINT64_MAX;
    bytes = std::min(bytes, total - written);
    uint64_t at = pos->Position;
    while (bytes > 0) {
      const size_t n = static_cast<size_t>(std::min<uint64_t>(kCopyBuffer, bytes));
      const auto got = FVolume->ReadAt(at, std::span(buffer).first(n));
      // Advance only by what arrived; a short read would misplace every later record.
      if (got.Bytes != n) {
        return "Could not read the volume at byte " + std::to_string(at + got.Bytes) + ": " +
               (got.Errno ? std::strerror(got.Errno) : "the volume ends there");
      }
      out.write(reinterpret_cast<const char*>(buffer.data()), std::streamsize(n));
      if (!out) return "Could not write the dump after " + std::to_string(written) + " bytes";
      if (Cancelled()) return "Cancelled";
      written += n;
      at += n;
      bytes -= n;
      if ((++reads % 100) == 0) report(percentOf(written), written);
    }
    cluster += pos->Count;
  }
  const auto volData = FVolData.Serialize();
  out.write("VOLDATA2", 8);
  out.write(reinterpret_cast<const char*>(volData.data()), std::streamsize(volData.size()));
  // Linux volumes have no letter: the slot holds the default.
  out.put('C');
  out.flush();
  if (!out) return "Could not write the dump trailer";
  report(100, total);
  return {};
}

// Writes beside the target and renames at the end, so a dump already at path stays whole until the
// new one is complete. FMFT must already be loaded, as it supplies the size and the runs.
std::string TNTFS_FILES::SaveDumpToFile(const std::string& path, bool UseMFTExtents) {
  const std::string partial = path + ".partial";
  std::string error;
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    if (!out) return "Could not create " + partial + ": " + std::strerror(errno);
    error = SaveFileToStream(FMFT, out, UseMFTExtents);
    // Closing can still fail on the last buffered bytes, so the stream is tested after it. An
    // earlier, more precise error is kept.
    out.close();
    if (error.empty() && !out) error = "Could not write " + partial;
  }
  if (error.empty() && std::rename(partial.c_str(), path.c_str()) != 0) {
    error = "Could not rename " + partial + " to " + path + ": " + std::strerror(errno);
  }
  // Covers failed writes and a failed rename alike; no partial file stays behind.
  if (!error.empty()) std::remove(partial.c_str());
  return error;
}

void TNTFS_FILES::OpenDumpFile() {
  const std::string path = FDescriptor.Path;
  FDriveLetter = u'C';
  if (!FVolume) {
    auto opened = platform::OpenVolumeFile(path, 0);
    if (!opened.Volume) throw EEngineError("Could not open dump file: " + opened.Error);
    FVolume = std::move(opened.Volume);
  }
  // What the file is decides how it reads: a raw volume image picked as a dump reads as the
  // volume it is; a dump starts with the $MFT's own record; anything else is refused.
  std::array<uint8_t, 512> head{};
  const size_t headBytes = FVolume->ReadAt(0, head).Bytes;
  if (headBytes == head.size() && std::memcmp(head.data() + 3, "NTFS    ", 8) == 0) {
    DebugLog("Dump file " + path + " is an NTFS volume image; reading it as a volume");
    FDescriptor.Kind = TSourceKind::Volume;
    OpenVolume();
    return;
  }
  if (headBytes < 4 || std::memcmp(head.data(), "FILE", 4) != 0)
    throw EEngineError(path + " is neither a master file table dump nor an NTFS volume image");
  const uint64_t size = FVolume->Size();
  FVolData = {};
  FVolData.BytesPerFileRecordSegment = 1024;
  FVolData.MftValidDataLength = int64_t(size);
  FVolData.BytesPerCluster = 4096;
  FVolData.BytesPerSector = 512;
  FVOLDATADRIVELETTER = 0;
  FDumpBodySize = size;

  auto readAt = [&](uint64_t at, std::span<uint8_t> dest) {
    if (FVolume->ReadAt(at, dest).Bytes != dest.size())
      throw EEngineError("Could not read the dump trailer of " + path);
  };
  std::array<uint8_t, TNTFS_VOLUME_DATA_BUFFER::kSize> volData{};
  uint8_t tag[8] = {};
  if (size >= kTrailer1) {
    readAt(size - kTrailer1, std::span(tag, 7));
    if (std::memcmp(tag, "VOLDATA", 7) == 0) {
      readAt(size - kTrailer1 + 7, volData);
      FVolData = TNTFS_VOLUME_DATA_BUFFER::Parse(volData);
      FVOLDATAFLAG = true;
      FDumpBodySize = size - kTrailer1;
    } else if (size >= kTrailer2) {
      readAt(size - kTrailer2, std::span(tag, 8));
      if (std::memcmp(tag, "VOLDATA2", 8) == 0) {
        readAt(size - kTrailer2 + 8, volData);
        FVolData = TNTFS_VOLUME_DATA_BUFFER::Parse(volData);
        FVOLDATAFLAG = true;
        uint8_t letter = 0;
        readAt(size - 1, std::span(&letter, 1));
        FVOLDATADRIVELETTER = letter;
        FDumpBodySize = size - kTrailer2;
        if (letter >= 'a' && letter <= 'z') letter = uint8_t(letter - 32);
        if (letter >= 'A' && letter <= 'Z') {
          FDriveLetter = letter;
        } else {
          DebugLog("Dump trailer letter " + std::to_string(letter) + " is no drive letter; using C");
        }
      }
    }
  }
  // The trailer is outside input: sizes that would break the arithmetic are an error, the
  // valid length is held to what the file really holds (the read reports the shortfall).
  if (!ValidRecordSize(FVolData.BytesPerFileRecordSegment))
    throw EEngineError("Bad dump trailer in " + path + ": record size " +
                       std::to_string(FVolData.BytesPerFileRecordSegment));
  if (!ValidClusterSize(FVolData.BytesPerCluster))
    throw EEngineError("Bad dump trailer in " + path + ": cluster size " +
                       std::to_string(FVolData.BytesPerCluster));
  if (FVolData.MftValidDataLength < 0)
    throw EEngineError("Bad dump trailer in " + path + ": valid data length " +
                       std::to_string(FVolData.MftValidDataLength));
  FDumpPromisedBytes = uint64_t(FVolData.MftValidDataLength);
  if (FDumpPromisedBytes > FDumpBodySize) {
    DebugLog("Dump body holds " + std::to_string(FDumpBodySize) + " of " +
             std::to_string(FDumpPromisedBytes) + " promised bytes");
    FVolData.MftValidDataLength = int64_t(FDumpBodySize);
  }
  FBytesPerCluster = FVolData.BytesPerCluster;
  FMFTRootName = FDescriptor.RootName.empty() ? std::u16string{FDriveLetter, u':'} : FDescriptor.RootName;
}

}  // namespace quarnel::engine
