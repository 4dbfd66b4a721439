/*
 * Sets up a reader for its kind of source, sends each read to the matching branch and tears the
 * results down again. The constructors fix the descriptor, the display name and the mode, and open
 * a volume or dump at once; ProcessMFTRecords then empties the previous result before it fills the
 * lists anew. Records live in the stores while the lists hold bare pointers to them, so
 * InitializeDirList invalidates each record pointer handed out before.
 */
#include "engine/TNTFS_FILES.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <functional>

#include "engine/EngineError.h"
#include "engine/records/TReadState.h"
#include "platform/DebugLog.h"
#include "platform/text/Utf.h"
#include "platform/thread/ParallelFor.h"
#include "platform/volume/TVolume.h"

namespace quarnel::engine {

using platform::DebugLog;

namespace {

// The suffix must be given in lower case, as only s is folded, and only for ASCII letters:
// "Scan.CSV" matches ".csv".
bool EndsWithCaseless(std::u16string_view s, std::u16string_view suffix) {
  if (s.size() < suffix.size()) return false;
  for (size_t i = 0; i < suffix.size(); ++i) {
    char16_t a = s[s.size() - suffix.size() + i];
    if (a >= u'A' && a <= u'Z') a = static_cast<char16_t>(a + 32);
    if (a != suffix[i]) return false;
  }
  return true;
}

}  // namespace

TNTFS_FILES::TNTFS_FILES(const TSourceDescriptor& source) : TNTFS_FILES(source, nullptr) {}

// CommonInitialize reads FDescriptor, so that must be set first.
TNTFS_FILES::TNTFS_FILES(const TSourceDescriptor& source, std::unique_ptr<platform::TVolume> volume)
    : FDescriptor(source), FVolume(std::move(volume)) {
  FSlowMode = source.Kind == TSourceKind::Walk;
  FSource = platform::Utf8ToUtf16(source.Path);
  if (FSlowMode) {
    while (FSource.size() > 1 && FSource.back() == u'/') FSource.pop_back();
  }
  CommonInitialize();
  try {
    if (source.Kind == TSourceKind::Volume) {
      OpenVolume();
    } else if (source.Kind == TSourceKind::Dump) {
      OpenDumpFile();
    }
  } catch (...) {
    // A constructor that throws gets no destructor call, so the source has to be closed here.
    CloseSource();
    throw;
  }
}

// The copy itself is made in ProcessMFTRecords, so rootmft and its sub-tree must stay alive until
// then. Trailing separators of both kinds go, but a drive root keeps its own: "C:\Users\" becomes
// "C:\Users", while "C:\" has three characters with a colon second and stays.
TNTFS_FILES::TNTFS_FILES(PMFT_RECORD rootmft, std::u16string RootFolder) {
  FMFTSource = rootmft;
  FSource = std::move(RootFolder);
  while (FSource.size() > 1 && (FSource.back() == u'/' || FSource.back() == u'\\') &&
         !(FSource.size() == 3 && FSource[1] == u':'))
    FSource.pop_back();
  FDescriptor.Kind = TSourceKind::Walk;
  FDescriptor.Path = platform::Utf16ToUtf8(FSource);
  CommonInitialize();
}

std::unique_ptr<TNTFS_FILES> TNTFS_FILES::CreateSlow(const std::u16string& RootFolder) {
  TSourceDescriptor d;
  d.Kind = TSourceKind::Walk;
  d.Path = platform::Utf16ToUtf8(RootFolder);
  return std::make_unique<TNTFS_FILES>(d);
}

void TNTFS_FILES::CommonInitialize() {
  DebugLog("Scanner Initialize");
  FUseReadMFTFunction = FDescriptor.ForceRecordRead;
  if (FUseReadMFTFunction) DebugLog("Force use MFT Read function");
  struct statvfs vfs {};
  // When the call fails or the size is zero or above 1 GiB, the default of 4096 stays. The upper
  // bound also makes the narrowing cast lossless.
  if (statvfs(FDescriptor.Path.c_str(), &vfs) == 0 && vfs.f_bsize > 0 && vfs.f_bsize <= (1u << 30))
    FBytesPerCluster = static_cast<uint32_t>(vfs.f_bsize);
}

TNTFS_FILES::~TNTFS_FILES() {
  InitializeDirList();
  CloseSource();
}

void TNTFS_FILES::ProcessMFTRecords(const std::u16string& FilterInclude, const std::u16string& FilterExclude,
                                    bool FilterFullPath, bool /*foldersonlyflag*/,
                                    bool /*IncludeNTFSSpecialFiles*/) {
  DebugLog("ProcessMFTRecordStart - InitializeDirList");
  // Comes before the resets and the read, so a reader can be run again without mixing old records
  // with new ones.
  InitializeDirList();
  WasError = false;
  ErrorMEssage.clear();
  Warnings.clear();
  FUnreadFolders.clear();
  FilterError.clear();
  FExcludeApplied.reset();
  CSVHasFilesFlag = true;
  WasCSVFile = false;
  // Tested before FSlowMode, because the sub-tree constructor leaves that flag false and the read
  // would otherwise go to the table branch.
  if (FMFTSource) {
    DoLoadFromMFTSource();
  } else if (FSlowMode) {
    DebugLog("ProcessMFTRecordStart - is FSlowMode");
    if (EndsWithCaseless(FSource, u".csv") || EndsWithCaseless(FSource, u".tsv")) {
      WasCSVFile = true;
      DoCSVImport();
    } else {
      DebugLog("ProcessMFTRecordStart - DoSlowMode");
      DoSlowMode(FilterInclude, FilterExclude, FilterFullPath);
    }
  } else {
    DoMFTRead();
    // Added only when the read itself succeeded; after an error the error text is the report.
    if (FDescriptor.Kind == TSourceKind::Dump && !FVOLDATAFLAG && !WasError)
      AddWarning(u"The dump file has no trailer: it may be cut short; its records were read with "
                 u"assumed volume values");
  }
  // A branch may name its root itself (the master-file-table read: record 5).
  for (size_t i = 0; !MFTRoot && i < FFileList.size(); ++i) MFTRoot = FFileList[i];
  // Without a root record the separator keeps its former value.
  if (MFTRoot) FSeparator = PathSeparatorOf(*MFTRoot);
}

// Reserves without resizing, so look-ups still see the old sizes. With empty lists and n =
// 1,000,000, each index gets room for 1,010,000 entries, or 4,040,000 bytes. The returned spans
// hold until an index reallocates.
std::array<std::span<std::byte>, 2> TNTFS_FILES::ReserveRecordLists(size_t n) {
  // An index grows 10000 entries past the highest number it holds.
  const size_t numbers = FFileList.size() + n + 10000;
  FFileList.reserve(FFileList.size() + n);
  FFileListIndex.reserve(std::max(FFileListIndex.size(), numbers));
  FDirListIndex.reserve(std::max(FDirListIndex.size(), numbers));
  auto pages = [](std::vector<int32_t>& v) {
    // Spans the capacity, not the size: the bytes past the size are raw room, not entries to read.
    return std::span<std::byte>(reinterpret_cast<std::byte*>(v.data()), v.capacity() * sizeof(int32_t));
  };
  return {pages(FFileListIndex), pages(FDirListIndex)};
}

void TNTFS_FILES::InitializeDirList() {
  // Names, totals and child lists go with the stores; only duplicate groups live apart.
  // Finding them reads every record once, so large lists are searched on several threads,
  // and only while some group exists at all.
  const size_t count = TLiveDupGroup::Count() > 0 ? FFileList.size() : 0;
  const size_t parts = platform::ParallelParts(count, 128 * 1024);
  // Each part fills its own vector, so gathering needs no lock; the groups are released afterwards
  // on the calling thread alone. This must happen while the records still exist, hence before the
  // stores are emptied.
  std::vector<std::vector<PMFT_RECORD>> grouped(parts);
  platform::ParallelFor(count, parts, [&](size_t part, size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i)
      if (FFileList[i] && FFileList[i]->DupFiles) grouped[part].push_back(FFileList[i]);
  });
  for (const auto& records : grouped)
    for (PMFT_RECORD r : records) ReleaseDupFiles(*r);
  MFTRoot = nullptr;
  FUnreadFolders.clear();
  if (FWalkStores.empty()) {
    ResetRollUpState();
    FFileList = {};
    FDirList = {};
    FFileListIndex = {};
    FDirListIndex = {};
    FStore.Clear();
    return;
  }
  // Giving pages back costs about what taking them did. A walk's stores are emptied side by
  // side on up to 8 threads (beyond that they mostly wait on each other in the kernel), and
  // the lists and roll-up arrays go back on the same threads; the emptied mappings then go
  // quickly.
  TChildIndex index = std::move(FChildIndex);
  // The members are moved into locals and reset before a job starts, so the jobs work on data that
  // the reader no longer refers to. The jobs hold these locals by reference and must finish before
  // the function returns.
  std::vector<TSubTreeSum> directSums = std::move(FDirectSums), treeSums = std::move(FTreeSums);
  std::vector<PMFT_RECORD> files = std::move(FFileList), dirs = std::move(FDirList);
  std::vector<int32_t> fileIndex = std::move(FFileListIndex), dirIndex = std::move(FDirListIndex);
  ResetRollUpState();
  FFileList = {};
  FDirList = {};
  FFileListIndex = {};
  FDirListIndex = {};
  std::vector<std::function<void()>> jobs;
  jobs.emplace_back([&] { FStore.DropPages(); });
  // The pointer is captured by value because s ends with each turn of the loop, before the job
  // runs.
  for (const auto& s : FWalkStores) jobs.emplace_back([store = s.get()] { store->DropPages(); });
  jobs.emplace_back([&] { index.Clear(); });
  jobs.emplace_back([&] { directSums = {}, treeSums = {}; });
  jobs.emplace_back([&] { files = {}; });
  jobs.emplace_back([&] { dirs = {}, fileIndex = {}, dirIndex = {}; });
  // Five fixed jobs plus one per walk store: 12 stores make 17 jobs, shared out over 8 parts.
  platform::ParallelFor(jobs.size(), std::min<size_t>(8, jobs.size()), [&](size_t, size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i) jobs[i]();
  });
  // Only after the jobs are done, since they still use the stores through bare pointers.
  FStore.Clear();
  FWalkStores.clear();
}

// Replaces the reason bits and leaves the others, so a mark for incomplete folders below survives.
// If "/a/b/c" and then "/a/b/d" cannot be listed, the first call marks b, a and the root, and the
// second stops at b. It takes no lock for the list or the parents' flags.
void TNTFS_FILES::MarkUnreadFolder(TMFT_RECORD& rec, int err) {
  rec.ReadState = static_cast<uint8_t>((rec.ReadState & ~kReadReasonMask) | ReadStateOfErrno(err));
  FUnreadFolders.push_back(&rec);
  // Stops at the first folder already marked: the rest of the way is marked too.
  for (PMFT_RECORD p = rec.ParentMFTRec; p && !(p->ReadState & kReadBelowIncomplete); p = p->ParentMFTRec)
    p->ReadState |= kReadBelowIncomplete;
}

// A later call replaces the earlier message; the next ProcessMFTRecords clears both fields.
void TNTFS_FILES::SetError(std::u16string_view message) {
  WasError = true;
  ErrorMEssage = std::u16string(message.substr(0, 255));
}

}  // namespace quarnel::engine
