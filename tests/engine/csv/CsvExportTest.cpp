/*
 * Builds small record trees, exports them as CSV and compares the text with stored files, with
 * expected rows or with what the importer reads back. In an export the writer adds the header,
 * then TExportWalk goes down the tree through a view and lets the writer append each row to one
 * string. Dates are held in UTC and written in local time, so the tests that compare them fix the
 * time zone first. The later tests cover the pieces below that: field formatting, output files
 * that appear only on Commit, and blocks formatted on threads but written in order.
 */
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/csv/CsvExport.h"
#include "engine/csv/CsvFormat.h"
#include "engine/csv/ExportWalk.h"
#include "engine/csv/OrderedBlocks.h"
#include "engine/filter/FilterFuncs.h"
#include "platform/files/TOutputFile.h"
#include "platform/text/Utf.h"
#include "tests/engine/rollup/TreeFixture.h"
#include "tests/platform/ZoneScope.h"

using namespace quarnel::engine;
using namespace quarnel::engine::csv;
using quarnel::engine::test::TTreeFixture;
using quarnel::platform::Utf16ToUtf8;
using quarnel::platform::Utf8ToUtf16;

namespace {

// Rows carry their values in this order too, so a row ending in 0,1,1 has no attributes, one file
// and one folder.
const std::array<std::string, 7> kTitles = {"File Name", "Size",       "Allocated", "Modified",
                                            "Attributes", "Files", "Folders"};

// Dates are day counts from 1899-12-30 with the time as a fraction, so .5 is noon.
constexpr double kSummer = 44378.5;            // 2021-07-01 12:00:00 UTC
// 59 seconds has no exact binary form as a fraction of a day, so a conversion that cut off instead
// of rounding could show 58.
constexpr double kWinter = 44197.5 + 1 / 86400.0 * 59;  // 2021-01-01 12:00:59 UTC

// Records walked in their child order, as a view would show them.
struct TRecordView {
  // May stay null, in which case no record reports a capacity.
  const TDiskSizeInfo* Cap = nullptr;
  const TMFT_RECORD* Record(const TMFT_RECORD* r) const { return r; }
  bool IsGroup(const TMFT_RECORD*) const { return false; }
  const TMFT_RECORD* NodeParent(const TMFT_RECORD* r) const { return r->ParentMFTRec; }
  // Only a record without a parent, the root, carries the drive's capacity.
  const TDiskSizeInfo* Capacity(const TMFT_RECORD* r) const { return r->ParentMFTRec ? nullptr : Cap; }
  // The callback returns false to end the loop before the last child.
  template <class F>
  void ForKids(const TMFT_RECORD* r, F f) const {
    for (const TMFT_RECORD* k : r->Children())
      if (!f(k)) break;
  }
};

// A Linux source holding every kind of awkward name, dated across a summer-time rule.
struct TFixture {
  TTreeFixture t;
  TDiskSizeInfo cap;
  TFixture() {
    PMFT_RECORD root = t.Root(u"/data");
    PMFT_RECORD docs = t.Dir(root, u"docs");
    PMFT_RECORD report = t.File(docs, u"report.txt", 1000, 4096);
    report->ModifiedDate = kSummer;
    // Differs from the other two dates, so a mix-up between the date columns would show.
    report->LastAccessDate = kWinter;
    report->CreatedDate = kSummer;
    report->DOSAttrib = 32;
    PMFT_RECORD notes = t.File(docs, u"notes", 10, 4096);
    notes->ModifiedDate = kWinter;
    // The comma and the quotes force a quoted field with doubled quotes. In the next name the line
    // breaks must stay inside such a field and not end the row.
    t.File(docs, u"a,b \"q\".txt", 3, 4096);
    t.File(docs, u"two\nlines\r.txt", 4, 4096);
    t.File(docs, u"-dash", 5, 4096);
    // These two bytes are not UTF-8. The UTF-16 name must still carry them, as the exported path
    // is expected to hold the same FF FE.
    t.File(docs, quarnel::platform::Utf8ToUtf16("\xFF\xFE.bin"), 6, 4096);
    t.File(docs, u"trail.", 7, 4096);
    PMFT_RECORD link = t.File(root, u"link.txt", 1000, 4096);
    // Marks a file that shares its data with another, here with the sizes of report.txt. The flag
    // has to survive export and import.
    link->DoNotCountFlag = true;
    PMFT_RECORD empty = t.Dir(root, u"empty");
    empty->ModifiedDate = kWinter;
    root->ModifiedDate = kSummer;
    docs->ModifiedDate = kSummer;
    // Fills in the folder totals from the children, so it comes after the last record is added.
    t.RollUp();
    cap.hastotalandfreespace = true;
    cap.totalspace = 1000000;
    cap.freespace = 250000;
    cap.reservedspace = 5000;
  }
  std::string Export(const TCsvExportOptions& o, char sep, const TFilters_AND* include = nullptr,
                     bool fullPath = false) {
    TCsvExportWriter w(o, sep, kTitles);
    w.SetFilters(include, nullptr, fullPath);
    // The byte order mark must be the very first thing in the text, ahead of the header.
    std::string out(kByteOrderMark);
    w.AppendHeader(out);
    TRecordView view{&cap};
    TExportWalk<TRecordView, const TMFT_RECORD*> walk(view, w, out);
    walk.NodeLevel(0, t->MFTRoot);
    return out;
  }
};

TCsvExportOptions AllColumns() {
  TCsvExportOptions o;
  o.MftRecNo = o.AllDates = o.AllSizes = o.SplitFileName = o.PercentOfParent = o.DriveCapacity = true;
  o.Decimals = 2;
  return o;
}

std::string GoldenPath(const std::string& name) {
  return std::string(QUARNEL_SOURCE_DIR) + "/tests/engine/csv/golden/" + name;
}

// Compares with the stored file byte for byte; QUARNEL_UPDATE_GOLDEN=1 rewrites it.
void ExpectGolden(const std::string& name, const std::string& text) {
  const std::string path = GoldenPath(name);
  // The file is rewritten before it is read, so an update run compares the text with itself and
  // passes. The temporary stream closes at the end of the statement, which makes the content
  // complete for the read below.
  if (std::getenv("QUARNEL_UPDATE_GOLDEN")) std::ofstream(path, std::ios::binary) << text;
  std::ifstream in(path, std::ios::binary);
  // A failed ASSERT leaves only this helper; the calling test goes on.
  ASSERT_TRUE(in) << path;
  std::stringstream stored;
  stored << in.rdbuf();
  EXPECT_EQ(stored.str(), text) << name;
}

// The list can hold null entries, which are skipped. The pointers belong to the reader and are
// valid only while it lives.
std::map<std::string, const TMFT_RECORD*> ByPath(TNTFS_FILES& r) {
  std::map<std::string, const TMFT_RECORD*> out;
  for (PMFT_RECORD p : r.FFileList)
    if (p) out[Utf16ToUtf8(GetRecordPath(*p))] = p;
  return out;
}

class CsvExport : public testing::Test {
protected:
  // One hour ahead of UTC in winter and two in summer, from the last Sunday of March to the last
  // Sunday of October. Noon UTC is thus written as 13:00 in January and 14:00 in July.
  quarnel::test::ZoneScope zone{"CET-1CEST,M3.5.0,M10.5.0/3"};
};

TEST_F(CsvExport, GoldenFilesReadBackToTheSameRecords) {
  TFixture f;
  struct Case {
    const char* golden;
    char sep;
  };
  for (const Case c : {Case{"all-columns.csv", ','}, Case{"all-columns.tsv", '\t'}}) {
    SCOPED_TRACE(c.golden);
    const std::string text = f.Export(AllColumns(), c.sep);
    ExpectGolden(c.golden, text);

    auto back = TNTFS_FILES::CreateSlow(u"x");
    std::istringstream in(text);
    bool hasFiles = false;
    int64_t line = 0;
    ASSERT_TRUE(back->ImportCSVStream(in, c.sep == '\t', text.size(), hasFiles, line));
    EXPECT_TRUE(back->ImportWarnings.empty());
    EXPECT_TRUE(back->CSVDinfo.hastotalandfreespace);
    EXPECT_EQ(back->CSVDinfo.totalspace, 1000000u);
    // Used space is total minus free, 1000000 - 250000; the reserved 5000 does not enter into it.
    EXPECT_EQ(back->CSVDinfo.usedspace, 750000u);
    const auto before = ByPath(f.t.R()), after = ByPath(*back);
    // The import adds the root's own ancestors ("/" above "/data").
    for (const auto& [path, rec] : before) {
      SCOPED_TRACE(path);
      auto it = after.find(path);
      ASSERT_NE(it, after.end());
      const TMFT_RECORD& b = *it->second;
      EXPECT_EQ(b.IsFolder(), rec->IsFolder());
      // A row carries only the rolled-up size, so after the import a folder's own FileSize holds
      // the total of its tree.
      EXPECT_EQ(b.FileSize, rec->SubFoldersTotSize);
      EXPECT_EQ(b.AllocSize, rec->SubFoldersTotSizeAlloc);
      EXPECT_EQ(b.DoNotCountFlag, rec->DoNotCountFlag);
      EXPECT_EQ(b.DOSAttrib, rec->DOSAttrib);
      // The tolerance is in days, about a tenth of a millisecond. The written date has to come
      // back through local time to the same UTC second.
      EXPECT_NEAR(b.ModifiedDate, rec->ModifiedDate, 1e-9);
    }
  }
}

TEST_F(CsvExport, RowsFollowDepthLimitKindAndFilter) {
  TFixture f;
  TCsvExportOptions plain;
  plain.DriveCapacity = false;
  // Uses the CSV reader instead of splitting at newlines, because one of the names contains a line
  // break.
  auto paths = [](const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    TRecordReader reader(in, ',');
    // These are views, so each path is copied into a string before the next record is read.
    std::vector<std::string_view> fields;
    bool tooLong = false;
    reader.Next(fields, tooLong);  // the header
    while (reader.Next(fields, tooLong)) out.emplace_back(fields[0]);
    return out;
  };
  TFilters_AND notes;
  bool fullPath = false;
  ParseFilter(u"notes", notes, fullPath);
  TFilters_AND docsOnly;
  bool docsFull = false;
  ParseFilter(u"/data/docs/", docsOnly, docsFull);  // rejects the folder's files, not the folder
  struct Case {
    const char* name;
    TCsvExportOptions options;
    const TFilters_AND* filter;
    bool fullPath;
    std::vector<std::string> paths;
  };
  TCsvExportOptions depth1 = plain, folders = plain, files = plain, limit = plain;
  // The root is depth 0, so depth 1 lists docs, link.txt and empty but nothing inside docs.
  depth1.MaxDepth = 1;
  folders.Files = false;
  // Leaving folders out drops their rows only; the walk still goes into them to reach the files.
  files.Folders = false;
  // The limit counts rows below the header: the root, docs and report.txt make three.
  limit.Limit = 3;
  const Case cases[] = {
      {"depth 1", depth1, nullptr, false, {"/data/", "/data/docs/", "/data/link.txt", "/data/empty/"}},
      {"folders only", folders, nullptr, false, {"/data/", "/data/docs/", "/data/empty/"}},
      {"files only", files, nullptr, false,
       {"/data/docs/report.txt", "/data/docs/notes", "/data/docs/a,b \"q\".txt", "/data/docs/two\nlines\r.txt",
        "/data/docs/-dash", "/data/docs/\xFF\xFE.bin", "/data/docs/trail.", "/data/link.txt"}},
      {"limit", limit, nullptr, false, {"/data/", "/data/docs/", "/data/docs/report.txt"}},
      // A folder the filter rejects is not written, but what matches inside it is.
      {"filter", plain, &notes, fullPath, {"/data/docs/notes"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(paths(f.Export(c.options, ',', c.filter, c.fullPath)), c.paths);
  }
  // The cases hold a pointer to this filter, so it is released only after the last export.
  FreeFilter(notes);
  FreeFilter(docsOnly);
}

// An imported tree can be far deeper than a thread's stack would allow a call per level: the
// walk runs on a thread with a small stack and writes every level.
TEST(CsvExportWalk, ATreeDeeperThanTheStackIsWritten) {
  // With the 128 KiB stack set below, 4000 levels leave about 32 bytes each, too little for a call
  // per level.
  constexpr int kDepth = 4000;  // a call per level would need several times the stack below
  TTreeFixture t;
  PMFT_RECORD at = t.Root(u"/deep");
  for (int i = 0; i < kDepth; ++i) at = t.Dir(at, u"d");
  t.File(at, u"bottom.txt", 5, 4096);
  t.RollUp();
  struct TJob {
    TTreeFixture* t;
    std::string out;
    int rows = 0;
  } job{&t};
  // A pthread is used because std::thread offers no way to set the stack size. The lambda captures
  // nothing, so it converts to the function pointer pthread_create wants, and its data comes
  // through arg.
  const auto run = [](void* arg) -> void* {
    auto* j = static_cast<TJob*>(arg);
    TCsvExportOptions o;
    o.DriveCapacity = false;
    TCsvExportWriter w(o, ',', kTitles);
    TRecordView view;
    TExportWalk<TRecordView, const TMFT_RECORD*> walk(view, w, j->out);
    walk.NodeLevel(0, j->t->R().MFTRoot);
    // Counting newlines gives the row count only because no name here contains one and no header
    // was written.
    j->rows = int(std::count(j->out.begin(), j->out.end(), '\n'));
    return nullptr;
  };
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 128 * 1024);
  pthread_t thread;
  ASSERT_EQ(pthread_create(&thread, &attr, run, &job), 0);
  // The job lives on this thread's stack, so it is read only after the join.
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
  EXPECT_EQ(job.rows, kDepth + 2);  // the root, every folder, the file
  EXPECT_NE(job.out.find("/d/bottom.txt\",5,"), std::string::npos);
}

TEST(CsvExportNames, SplitNamesAndWindowsSuffixes) {
  struct Case {
    const char* path;
    char sep;
    bool suffix;
    TSplitName parts;
  };
  // With suffix false the name splits at its last dot: f.tar.gz gives "f.tar" and "gz", and
  // .profile gives an empty name with extension "profile". With suffix true it stays whole, as a.b
  // does. For a network path the root ends after the server, and the share belongs to the folder
  // part.
  const Case cases[] = {
      {"C:\\Windows\\notepad.exe", '\\', false, {"C:", "Windows", "notepad", "exe"}},
      {"C:\\a.b", '\\', true, {"C:", "", "a.b", ""}},
      {"C:\\Makefile", '\\', true, {"C:", "", "Makefile", ""}},
      {"C:\\x\\.profile", '\\', false, {"C:", "x", "", "profile"}},
      {"\\\\server\\share\\d\\f.txt", '\\', false, {"\\\\server\\", "share\\d", "f", "txt"}},
      {"/home/ann/f.tar.gz", '/', false, {"/", "home/ann", "f.tar", "gz"}},
      {"/home/ann", '/', true, {"/", "home", "ann", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const TSplitName s = SplitExportName(c.path, c.sep, c.suffix);
    EXPECT_EQ(s.Root, c.parts.Root);
    EXPECT_EQ(s.Folder, c.parts.Folder);
    EXPECT_EQ(s.Name, c.parts.Name);
    EXPECT_EQ(s.Ext, c.parts.Ext);
  }

  // A Windows-made source marks dotless files with "." and its drive root keeps one "\".
  quarnel::test::ZoneScope zone("UTC0");
  TTreeFixture t;
  PMFT_RECORD root = t.Root(u"C:");
  // The flag shows in the allocated column: this file's 0 is written as 00, while the folder x.y
  // gets a plain 0.
  t.File(root, u"Makefile", 1, 0)->DoNotCountFlag = true;
  t.Dir(root, u"x.y");
  t.RollUp();
  TCsvExportOptions o;
  o.DriveCapacity = false;
  TCsvExportWriter w(o, ',', kTitles);
  std::string out;
  TRecordView view;
  TExportWalk<TRecordView, const TMFT_RECORD*> walk(view, w, out);
  walk.NodeLevel(0, root);
  EXPECT_EQ(out,
            "\"C:\\\",1,0,1899/12/30 00:00:00,0,1,1\r\n"
            "\"C:\\Makefile.\",1,00,1899/12/30 00:00:00,0,0,0\r\n"
            "\"C:\\x.y\\\",0,0,1899/12/30 00:00:00,0,0,0\r\n");
}

TEST(CsvExportFormat, DatesAndNumbersIgnoreTheLocale) {
  quarnel::test::ZoneScope zone("CET-1CEST,M3.5.0,M10.5.0/3");
  struct Case {
    double utc;
    const char* text;
  };
  // Zero, negative values and dates past the year 9999 all give the zero date. No zone offset is
  // added to it, or it would read 01:00:00.
  const Case cases[] = {
      {kSummer, "2021/07/01 14:00:00"},
      {kWinter, "2021/01/01 13:00:59"},
      {0, "1899/12/30 00:00:00"},
      {-5, "1899/12/30 00:00:00"},
      {3e6, "1899/12/30 00:00:00"},
  };
  for (const Case& c : cases) {
    std::string out;
    AppendDate(out, c.utc);
    EXPECT_EQ(out, c.text);
  }
  std::string n;
  AppendFixed(n, 12.345, 1);
  n += ' ';
  AppendFixed(n, 100, 3);
  EXPECT_EQ(n, "12.3 100.000");
  // Whether a comma needs quotes depends on the separator: "a,b" is quoted in a comma file and
  // left bare in a tab file. A quote character forces quoting in both, and is doubled.
  std::string q;
  AppendField(q, "plain", ',');
  q += '|';
  AppendField(q, "a,b", ',');
  q += '|';
  AppendField(q, "a,b", '\t');
  q += '|';
  AppendField(q, "say \"hi\"", '\t');
  EXPECT_EQ(q, "plain|\"a,b\"|a,b|\"say \"\"hi\"\"\"");
  EXPECT_EQ(SeparatorForFileName("x.TSV"), '\t');
  EXPECT_EQ(SeparatorForFileName("x.csv"), ',');
  // Without a dot, "tsv" is a name and not an extension, so the comma applies.
  EXPECT_EQ(SeparatorForFileName("tsv"), ',');
}

TEST(CsvExportFormat, FileTypeRows) {
  std::string out;
  AppendFileTypeHeader(out, {"Extension", "File Type", "Percent", "Size", "Allocated", "Files"});
  AppendFileTypeRow(out, ".txt", "Plain text document", 12.3456, 100, 4096, 3);
  AppendFileTypeRow(out, "", "Files without extension", 0, 0, 0, 0);
  ExpectGolden("file-types.csv", out);
}

TEST(OutputFile, WritesWholeOrLeavesNothing) {
  // The process number keeps test runs at the same time out of each other's folder.
  const std::string dir = testing::TempDir() + "/quarnel-out-" + std::to_string(getpid());
  // Creates only the folders above the last part of the path, so "file" itself does not exist yet.
  ASSERT_TRUE(quarnel::platform::CreateParentFolders(dir + "/a/b/file"));
  const std::string target = dir + "/a/b/file";
  {
    quarnel::platform::TOutputFile f(target);
    ASSERT_TRUE(f.Ok()) << f.Error();
    f.Write(std::string(200000, 'x'));
    struct stat st {};
    EXPECT_NE(::stat(target.c_str(), &st), 0);  // nothing under the target's name yet
  }
  struct stat st {};
  EXPECT_NE(::stat(target.c_str(), &st), 0);  // dropped without Commit: no target
  {
    quarnel::platform::TOutputFile f(target);
    f.Write("hello");
    ASSERT_TRUE(f.Commit()) << f.Error();
  }
  std::ifstream in(target);
  std::string text;
  in >> text;
  EXPECT_EQ(text, "hello");
  // A missing folder does not throw; the object is created and reports the failure through Ok and
  // Error.
  quarnel::platform::TOutputFile missing(dir + "/none/file");
  EXPECT_FALSE(missing.Ok());
  EXPECT_NE(missing.Error().find("No such file or directory"), std::string::npos);
  std::system(("rm -rf '" + dir + "'").c_str());
}

}  // namespace

namespace {

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Blocks formatted on threads, out of order and at uneven speeds, reach the file in order;
// the row limit cuts inside a block; a block that fails ends the export with its error.
TEST(OrderedBlocks, WrittenInOrderCutAtTheLimitAndStoppedByAFailure) {
  const std::string dir = testing::TempDir() + "/quarnel-blocks-" + std::to_string(getpid());
  ASSERT_TRUE(quarnel::platform::CreateParentFolders(dir + "/x"));
  const size_t kBlocks = 300;
  // Block 0 spins 60000 times and block 299 only 200. The volatile counter keeps the compiler from
  // removing the loop.
  auto format = [](size_t b, size_t, TRowBlock& out) {
    // Later blocks are quicker, so they finish before earlier ones.
    for (volatile size_t spin = (kBlocks - b) * 200; spin > 0; spin = spin - 1) {
    }
    for (int r = 0; r < 3; ++r) {
      out.Bytes += std::to_string(b) + "." + std::to_string(r) + "\n";
      // Records where each row ends in the block's bytes, 4, 8 and 12 for block 0, so a limit can
      // cut between rows without parsing the text.
      out.RowEnds.push_back(out.Bytes.size());
    }
    out.Rows = 3;
  };
  std::string expected;
  for (size_t b = 0; b < kBlocks; ++b)
    for (int r = 0; r < 3; ++r) expected += std::to_string(b) + "." + std::to_string(r) + "\n";
  struct Case {
    size_t workers;
    int64_t limit;
  };
  // A limit of 0 means no limit. 500 falls inside a block: 166 full blocks give 498 rows, and two
  // more come from block 166, so the last row is 166.1.
  for (const Case c : {Case{8, 0}, Case{1, 0}, Case{8, 500}}) {
    SCOPED_TRACE(c.workers * 1000 + size_t(c.limit));
    // The same target serves every case, so each Commit after the first has to replace an existing
    // file.
    const std::string target = dir + "/rows.txt";
    quarnel::platform::TOutputFile file(target);
    std::string error;
    const int64_t rows = WriteBlocksInOrder(file, kBlocks, c.workers, c.limit, format, error);
    EXPECT_EQ(error, "");
    ASSERT_TRUE(file.Commit()) << file.Error();
    EXPECT_EQ(rows, c.limit ? c.limit : int64_t(kBlocks * 3));
    std::string want = expected;
    if (c.limit) {
      // Steps past one newline per allowed row, leaving at just behind the last row that should be
      // kept.
      size_t at = 0;
      for (int64_t n = 0; n < c.limit; ++n) at = expected.find('\n', at) + 1;
      want = expected.substr(0, at);
    }
    EXPECT_EQ(ReadWhole(target), want);
  }

  const std::string failed = dir + "/failed.txt";
  {
    quarnel::platform::TOutputFile file(failed);
    std::string error;
    WriteBlocksInOrder(
        file, kBlocks, 8, 0,
        [&](size_t b, size_t w, TRowBlock& out) {
          // Thrown inside the formatting call. It must not escape WriteBlocksInOrder but come back
          // in error, together with the path of the file being written.
          if (b == 200) throw std::runtime_error("no memory left");
          format(b, w, out);
        },
        error);
    EXPECT_NE(error.find("no memory left"), std::string::npos) << error;
    EXPECT_NE(error.find(failed), std::string::npos) << error;
  }
  struct stat st {};
  // The file went out of scope without Commit, so nothing stands under its name even though blocks
  // before number 200 may have been written.
  EXPECT_NE(::stat(failed.c_str(), &st), 0);
  std::system(("rm -rf '" + dir + "'").c_str());
}

}  // namespace
