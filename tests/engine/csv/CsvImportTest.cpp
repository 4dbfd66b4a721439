#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/EngineError.h"
#include "engine/TNTFS_FILES.h"
#include "platform/text/Utf.h"
#include "tests/platform/ZoneScope.h"

using namespace quarnel::engine;
using quarnel::platform::Utf16ToUtf8;
using quarnel::platform::Utf8ToUtf16;

namespace {

constexpr const char* kHeader = "File Name,Size,Allocated,Modified,Attributes,Files,Folders\r\n";
// The four capacity columns follow the seven ordinary ones; only rows that carry the extra values
// can fill the reader's capacity block.
constexpr const char* kCapacityHeader =
    "File Name,Size,Allocated,Modified,Attributes,Files,Folders,DRIVECAPACITY,FREESPACE,USEDSPACE,"
    "RESERVEDSPACE\r\n";
constexpr const char* kDate = "2021/05/01 10:00:00";

using quarnel::test::ZoneScope;

// Holds the reader together with what the import call reported. The record pointers handed out
// come from the reader's list, so the tests keep this object in scope while they use them.
struct Imported {
  std::unique_ptr<TNTFS_FILES> reader;
  bool ok = false;
  bool hasFiles = false;
  // Starts at -1, a value the tests never expect: a successful import is expected to report 0, so
  // a check for 0 also shows that the import wrote the field.
  int64_t line = -1;

  // The record at that full path, or nil.
  PMFT_RECORD At(const std::string& path) const {
    // Compares the rebuilt path exactly, case included, and returns the first match. A folder
    // listed in two spellings is found only under the one its record kept.
    for (PMFT_RECORD r : reader->FFileList)
      if (r && Utf16ToUtf8(GetRecordPath(*r)) == path) return r;
    return nullptr;
  }
  std::vector<std::string> Paths() const {
    std::vector<std::string> out;
    for (PMFT_RECORD r : reader->FFileList)
      if (r) out.push_back(Utf16ToUtf8(GetRecordPath(*r)));
    return out;
  }
};

// The name passed to the reader is never opened here, since the content comes from the string
// stream. The text size goes along as the total against which progress is measured. A thread count
// of 0 leaves the choice to the reader.
Imported Import(const std::string& text, bool tsv = false, int threads = 0) {
  Imported i;
  i.reader = TNTFS_FILES::CreateSlow(tsv ? u"x.tsv" : u"x.csv");
  std::istringstream in(text);
  i.ok = i.reader->ImportCSVStream(in, tsv, text.size(), i.hasFiles, i.line, threads);
  return i;
}

// Wraps the path in quotes without doubling quotes inside it, so a caller that wants them doubled
// writes the row by hand. The default values are size 1, allocation 4096, the shared date,
// attributes 32 and zero counts.
std::string Row(const std::string& path,
                const std::string& rest = "1,4096," + std::string(kDate) + ",32,0,0") {
  return "\"" + path + "\"," + rest + "\r\n";
}

// Whole days and seconds of a date, so that a test states it plainly.
double Utc(int serialDay, int h, int m, int s) { return serialDay + (h * 3600 + m * 60 + s) / 86400.0; }

// Pins the zone to UTC for the length of each test, so that a date in a row and the expected
// stored value have the same clock time.
class CsvImport : public testing::Test {
protected:
  ZoneScope zone{"UTC0"};
};

TEST_F(CsvImport, WindowsExportRebuildsTreeValuesAndCapacity) {
  // Starts with a UTF-8 byte order mark, which must not become part of the first header name. The
  // root row alone carries capacity values.
  const std::string text = std::string("\xEF\xBB\xBF") + kCapacityHeader +
                           Row("C:\\", "300,8192,2021/05/01 10:00:00,16,2,1,1000,400,600,7") +
                           Row("C:\\Data\\", "300,8192,2021/05/01 10:00:00,16,2,0") +
                           Row("C:\\Data\\a.txt", "100,012345,2021/05/01 10:20:30,33,0,0") +
                           Row("C:\\Data\\README.", "200,4096,2021/05/01 10:00:00,32,0,0");
  Imported i = Import(text);
  ASSERT_TRUE(i.ok);
  EXPECT_TRUE(i.hasFiles);
  // The trailing separator of a folder row is dropped, except at the root, and the lone trailing
  // dot of "README." is taken off because this is a Windows path.
  EXPECT_EQ(i.Paths(), (std::vector<std::string>{"C:\\", "C:\\Data", "C:\\Data\\a.txt", "C:\\Data\\README"}));
  PMFT_RECORD root = i.At("C:\\"), data = i.At("C:\\Data"), a = i.At("C:\\Data\\a.txt");
  ASSERT_TRUE(root && data && a);
  EXPECT_EQ(root->RecNo, 5u);
  EXPECT_EQ(root->ParentMFTRec, nullptr);
  EXPECT_TRUE(data->IsFolder());
  // The count is the 2 from the folder's own row. No roll-up has run at this point.
  EXPECT_EQ(data->SubFoldersNumFiles(), 2);
  EXPECT_EQ(a->ParentMFTRec, data);
  // The parent link is the pointer; the numeric parent field stays 0 in imported records, so code
  // must not look a parent up by that number.
  EXPECT_EQ(a->ParentRec, 0u);
  EXPECT_FALSE(a->IsFolder());
  EXPECT_EQ(a->FileSize, 100u);
  // The leading zero of "012345" is a mark, not part of the value: the number is 12345 and the
  // record is flagged so that its allocation is left out of folder totals.
  EXPECT_EQ(a->AllocSize, 12345u);
  EXPECT_TRUE(a->DoNotCountFlag);
  EXPECT_EQ(a->DOSAttrib, 33u);
  // Day 44317 is 2021-05-01 in a count where day 0 is 1899-12-30, and 10:20:30 adds 37230 / 86400
  // of a day.
  EXPECT_DOUBLE_EQ(a->ModifiedDate, Utc(44317, 10, 20, 30));
  EXPECT_EQ(i.reader->FDirList.size(), 2u);

  const TDiskSizeInfo& d = i.reader->CSVDinfo;
  EXPECT_TRUE(d.hastotalandfreespace);
  EXPECT_EQ(d.totalspace, 1000u);
  EXPECT_EQ(d.freespace, 400u);
  EXPECT_EQ(d.usedspace, 600u);
  EXPECT_EQ(d.reservedspace, 7u);
  EXPECT_EQ(PathSeparatorOf(*root), u'\\');
}

// The capacity block is located through the header names, in either case and on a later line too,
// and its values are taken from the first record alone.
TEST_F(CsvImport, CapacityBlockFoundWhereverTheHeaderIs) {
  struct Case {
    const char* name;
    std::string text;
    bool tsv;
    bool has;
    uint64_t total, reserved;
  };
  const std::string tsvHeader =
      "File "
      "Name\tSize\tAllocated\tModified\tAttributes\tFiles\tFolders\tDRIVECAPACITY\tFREESPACE\tUSEDSPACE\t"
      "RESERVEDSPACE\r\n";
  // With the reserved value missing, the total of 60 is still stored but the flag stays false, so
  // the flag has to be tested before the numbers are used.
  const Case cases[] = {
      {"header on line 2",
       "exported by someone\r\n" + std::string(kCapacityHeader) +
           Row("C:\\", "1,2," + std::string(kDate) + ",16,0,0,50,10,40,3"),
       false, true, 50, 3},
      {"tsv", tsvHeader + "\"C:\\\"\t1\t2\t" + kDate + "\t16\t0\t0\t70\t10\t60\t4\r\n", true, true, 70, 4},
      {"lower-case header names",
       "file name,size,allocated,modified,attributes,files,folders,drivecapacity,"
       "freespace,usedspace,reservedspace\n" +
           Row("C:\\", "1,2," + std::string(kDate) + ",16,0,0,80,1,79,0"),
       false, true, 80, 0},
      // A separator inside the path does not move the block.
      {"comma in the path",
       std::string(kCapacityHeader) + Row("C:\\a,b\\", "1,2," + std::string(kDate) + ",16,0,0,90,1,89,5"),
       false, true, 90, 5},
      {"reserved missing",
       std::string(kCapacityHeader) + Row("C:\\", "1,2," + std::string(kDate) + ",16,0,0,60,1,59"), false,
       false, 60, 0},
      {"row ends before the block",
       std::string(kCapacityHeader) + Row("C:\\", "1,2," + std::string(kDate) + ",16,0,0"), false, false, 0,
       0},
      {"only the first record is read",
       std::string(kCapacityHeader) + Row("C:\\", "1,2," + std::string(kDate) + ",16,0,0") +
           Row("C:\\x\\", "1,2," + std::string(kDate) + ",16,0,0,60,1,59,1"),
       false, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Imported i = Import(c.text, c.tsv);
    ASSERT_TRUE(i.ok);
    // For the path "C:\a,b\" this root record is one made from the path, since the row itself
    // names only the folder below it.
    ASSERT_NE(i.At("C:\\"), nullptr);
    EXPECT_EQ(i.reader->CSVDinfo.hastotalandfreespace, c.has);
    EXPECT_EQ(i.reader->CSVDinfo.totalspace, c.total);
    EXPECT_EQ(i.reader->CSVDinfo.reservedspace, c.reserved);
  }
}

// Each path is the only row, so all the folders above the file have to be created from its text,
// parents before children.
TEST_F(CsvImport, MissingFoldersAreMadeFromThePaths) {
  struct Case {
    std::string path;
    std::vector<std::u16string> names;  // in record order
    std::string full;
  };
  // A server path keeps its two leading backslashes in the root's name, a run of slashes counts as
  // one separator, and a backslash in a path that starts with "/" is an ordinary character of the
  // name.
  const Case cases[] = {
      {"C:\\Data\\file.txt", {u"C:", u"Data", u"file.txt"}, "C:\\Data\\file.txt"},
      {"\\\\server\\share\\x.txt", {u"\\\\server", u"share", u"x.txt"}, "\\\\server\\share\\x.txt"},
      {"/home/ann/x.txt", {u"/", u"home", u"ann", u"x.txt"}, "/home/ann/x.txt"},
      {"/home//ann/x.txt", {u"/", u"home", u"ann", u"x.txt"}, "/home/ann/x.txt"},
      {"/srv/a\\b.txt", {u"/", u"srv", u"a\\b.txt"}, "/srv/a\\b.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    Imported i = Import(kHeader + Row(c.path));
    ASSERT_TRUE(i.ok);
    std::vector<std::u16string> names;
    // Numbering starts at 5, the number of the root, and goes up by one in list order: the four
    // records of "/home/ann/x.txt" get 5, 6, 7 and 8.
    uint64_t expectNo = 5;
    for (PMFT_RECORD r : i.reader->FFileList) {
      names.emplace_back(r->Name());
      EXPECT_EQ(r->RecNo, expectNo++);
    }
    EXPECT_EQ(names, c.names);
    EXPECT_NE(i.At(c.full), nullptr);
    // The last name is the file, so the folder list is one shorter than the record list.
    EXPECT_EQ(i.reader->FDirList.size(), c.names.size() - 1);
  }
}

TEST_F(CsvImport, FolderMatchIgnoresCaseOnlyForWindowsPaths) {
  Imported win =
      Import(kHeader + Row("C:\\Data\\", "0,0," + std::string(kDate) + ",16,0,0") + Row("c:\\DATA\\b.txt"));
  ASSERT_TRUE(win.ok);
  // Three records are "C:", "Data" and "b.txt". A fourth or fifth would mean that "c:" or "DATA"
  // had been taken for a new folder.
  EXPECT_EQ(win.reader->FFileList.size(), 3u);
  EXPECT_EQ(win.At("C:\\Data\\b.txt")->ParentMFTRec, win.At("C:\\Data"));

  Imported here = Import(kHeader + Row("/a/", "0,0," + std::string(kDate) + ",16,0,0") + Row("/A/b.txt"));
  ASSERT_TRUE(here.ok);
  EXPECT_NE(here.At("/a"), nullptr);
  EXPECT_NE(here.At("/A/b.txt"), nullptr);
  // Here "/a" and "/A" must remain two folders, as case matters in paths that start with "/".
  EXPECT_NE(here.At("/A/b.txt")->ParentMFTRec, here.At("/a"));
}

TEST_F(CsvImport, NumberFields) {
  struct Case {
    const char* size;
    const char* alloc;
    uint64_t sizeValue, allocValue;
    bool doNotCount;
  };
  // A number is accepted only as a whole field, apart from blanks around it: "12a", "-5" and "1e3"
  // give 0 rather than a part of their digits. The largest 64-bit value passes and the next one
  // gives 0 instead of wrapping. The mark needs a zero followed by another digit, so "00" sets it
  // and "0" does not.
  const Case cases[] = {
      {"5", "012345", 5, 12345, true},
      {"5", "0", 5, 0, false},
      {"5", "00", 5, 0, true},
      {"5", "12", 5, 12, false},
      {" 42 ", "x1", 42, 0, false},
      {"12a", "-5", 0, 0, false},
      {"18446744073709551615", "", 18446744073709551615u, 0, false},
      {"18446744073709551616", "1e3", 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.size) + " / " + c.alloc);
    Imported i = Import(
        kHeader + Row("C:\\f.txt", std::string(c.size) + "," + c.alloc + "," + kDate + ",4294967296,0,0"));
    // A malformed number does not end the import or drop the row, unlike a malformed date.
    ASSERT_TRUE(i.ok);
    PMFT_RECORD f = i.At("C:\\f.txt");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->FileSize, c.sizeValue);
    EXPECT_EQ(f->AllocSize, c.allocValue);
    EXPECT_EQ(f->DoNotCountFlag, c.doNotCount);
    EXPECT_EQ(f->DOSAttrib, 0u);  // beyond 32 bits
  }
}

TEST_F(CsvImport, LinesThatAreNoRecordsAreSkipped) {
  const std::string text = std::string(kHeader) + "\r\n" +                 // empty
                           "C:\\bare.txt,1,2," + kDate + ",32,0,0\r\n" +    // not quoted
                           "\"\",1,2," + kDate + ",32,0,0\r\n" +            // empty path
                           Row("C:\\D\\", "5,6," + std::string(kDate)) +    // counts missing
                           Row("C:\\D\\kept.txt") + "\n";
  Imported i = Import(text);
  ASSERT_TRUE(i.ok);
  EXPECT_EQ(i.Paths(), (std::vector<std::string>{"C:\\", "C:\\D", "C:\\D\\kept.txt"}));
  // The folder exists because the kept file below it needed one. Its size of 0 shows that the 5
  // from the short row was not taken over.
  EXPECT_EQ(i.At("C:\\D")->FileSize, 0u);
  // Every skipped row that held something is named with its line.
  EXPECT_EQ(i.reader->ImportWarnings,
            (std::vector<std::u16string>{u"line 3: the path is not in double quotes; the row is skipped",
                                         u"line 5: the row is cut short; it is skipped"}));
}

TEST_F(CsvImport, InvalidDateEndsTheImportAtItsLine) {
  // Covers a month, day, hour and minute out of range, text in place of the year and an empty
  // field. February 29 is refused for 2021, while the 2020 date after the loop is accepted.
  const char* bad[] = {"2021-13-01 10:00:00",
                       "2021/02/29 00:00:00",
                       "2021/05/01 24:00:00",
                       "2021/05/01 10:60:00",
                       "abcd/05/01 10:00:00",
                       "2021/05/00 10:00:00",
                       ""};
  for (const char* date : bad) {
    SCOPED_TRACE(date);
    Imported i = Import(kHeader + Row("C:\\a.txt") +
                        Row("C:\\b.txt", std::string("1,2,") + date + ",32,0,0") + Row("C:\\c.txt"));
    EXPECT_FALSE(i.ok);
    EXPECT_EQ(i.line, 3);
    EXPECT_EQ(i.reader->ImportFailure, u"line 3: invalid date");
    // A failed import also leaves the reader in its cancelled state, so this state alone does not
    // tell a failure from a stop asked for by the caller.
    EXPECT_TRUE(i.reader->Cancelled());
    EXPECT_EQ(i.Paths(), (std::vector<std::string>{"C:\\", "C:\\a.txt"}));
  }

  Imported leap = Import(kHeader + Row("C:\\a.txt", "1,2,2020/02/29 23:59:59,32,0,0"));
  EXPECT_TRUE(leap.ok);
}

TEST_F(CsvImport, LineEndsAndByteOrderMarkDoNotChangeTheResult) {
  const std::string body = std::string(kCapacityHeader) +
                           Row("C:\\", "1,2," + std::string(kDate) + ",16,0,0,9,1,8,0") + Row("C:\\x.txt");
  std::string lf = body;
  // Removes the CR of each CR LF pair and searches again until none is left, which leaves plain LF
  // line ends.
  for (size_t at; (at = lf.find("\r\n")) != std::string::npos;) lf.erase(at, 1);
  // The last variant has no line end at all after the final row, which still counts as complete
  // because its seven values are there.
  const std::string variants[] = {body, "\xEF\xBB\xBF" + body, lf, lf.substr(0, lf.size() - 1)};
  for (const std::string& text : variants) {
    Imported i = Import(text);
    ASSERT_TRUE(i.ok);
    EXPECT_EQ(i.Paths(), (std::vector<std::string>{"C:\\", "C:\\x.txt"}));
    EXPECT_EQ(i.At("C:\\x.txt")->DOSAttrib, 32u);
    EXPECT_TRUE(i.reader->CSVDinfo.hastotalandfreespace);
  }
}

TEST_F(CsvImport, RepeatedFolderRowsShareOneRecord) {
  // The folder is first made for the file below it, then listed, then listed again.
  Imported i =
      Import(kHeader + Row("C:\\D\\f.txt") + Row("C:\\D\\", "10,20," + std::string(kDate) + ",16,1,0") +
             Row("C:\\D\\", "30,40," + std::string(kDate) + ",17,1,0") + Row("C:\\D\\g.txt"));
  ASSERT_TRUE(i.ok);
  // The folder keeps the place it got when the first file needed it; later rows only replace its
  // values, and the last one wins.
  EXPECT_EQ(i.Paths(), (std::vector<std::string>{"C:\\", "C:\\D", "C:\\D\\f.txt", "C:\\D\\g.txt"}));
  PMFT_RECORD d = i.At("C:\\D");
  EXPECT_EQ(d->FileSize, 30u);
  EXPECT_EQ(d->DOSAttrib, 17u);
  EXPECT_EQ(i.At("C:\\D\\g.txt")->ParentMFTRec, d);
  EXPECT_EQ(i.reader->FDirList.size(), 2u);
}

// Two outcomes are kept apart: a "." or ".." component fails the whole import, while a clash
// between file and folder or a row cut short costs that row alone and leaves a warning.
TEST_F(CsvImport, PathsThatCannotStandAreRefusedOrReported) {
  struct Case {
    const char* name;
    std::string rows;
    bool ok;
    int64_t line;
    std::u16string message;  // the failure, or the one warning
    std::vector<std::string> paths;
  };
  const std::string folder = "0,0," + std::string(kDate) + ",16,0,0";
  // In the first case the parts of the refused path must not appear, so "etc" is absent and only
  // the records of the row before it remain.
  const Case cases[] = {
      {"dot-dot climbs out", Row("/a/") + Row("/a/../../etc/passwd"), false, 3,
       u"line 3: a path may not hold \".\" or \"..\"", {"/", "/a"}},
      {"dot inside", Row("/a/./b"), false, 2, u"line 2: a path may not hold \".\" or \"..\"", {}},
      {"windows dot-dot", Row("C:\\x\\..\\y.txt"), false, 2,
       u"line 2: a path may not hold \".\" or \"..\"", {}},
      {"the same file twice is one record", Row("/a/f") + Row("/a/f", "7,8," + std::string(kDate) + ",32,0,0"),
       true, 0, u"", {"/", "/a", "/a/f"}},
      {"a file, then a folder of that path", Row("/a/f") + Row("/a/f/", folder), true, 0,
       u"line 3: a file is listed as a folder; the row is skipped", {"/", "/a", "/a/f"}},
      {"a file, then a row below it", Row("/a/f") + Row("/a/f/g"), true, 0,
       u"line 3: a file is listed as a folder; the row is skipped", {"/", "/a", "/a/f"}},
      {"a folder, then a file of that path", Row("/a/", folder) + Row("/a"), true, 0,
       u"line 3: a folder is listed as a file; the row is skipped", {"/", "/a"}},
      {"cut-short last row", Row("/a/f") + "\"/a/g\",12", true, 0, u"line 3: the row is cut short; it is skipped",
       {"/", "/a", "/a/f"}},
      {"file ends inside a quoted path", Row("/a/f") + "\"/a/g,1,2", true, 0,
       u"line 3: the row is cut short; it is skipped", {"/", "/a", "/a/f"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Imported i = Import(kHeader + c.rows);
    EXPECT_EQ(i.ok, c.ok);
    EXPECT_EQ(i.line, c.line);
    if (c.ok) {
      EXPECT_EQ(i.reader->ImportWarnings,
                c.message.empty() ? std::vector<std::u16string>{} : std::vector<std::u16string>{c.message});
    } else {
      EXPECT_EQ(i.reader->ImportFailure, c.message);
    }
    // A failing case with no paths given leaves the list unchecked; the other cases compare it in
    // full and in order.
    if (c.ok || !c.paths.empty()) {
      EXPECT_EQ(i.Paths(), c.paths);
    }
  }
  // The table shows that the repeated file is one record; this shows that the later row's values,
  // size 7 here, replace the earlier ones.
  Imported twice = Import(kHeader + Row("/a/f") + Row("/a/f", "7,8," + std::string(kDate) + ",32,0,0"));
  EXPECT_EQ(twice.At("/a/f")->FileSize, 7u);
}

TEST_F(CsvImport, QuotedFieldsMayHoldSeparatorsQuotesAndLineBreaks) {
  // Written with doubled quotes, and CR-only line ends count lines like any other.
  const std::string rows = "\"/s/a \"\"q\"\",b.txt\",1,2," + std::string(kDate) + ",32,0,0\r" +
                           "\"/s/two\nlines\rand\r\nthree\",1,2," + kDate + ",32,0,0\r" +
                           "\"/s/x\",1,2,2021-13-01 10:00:00,32,0,0\r";
  Imported i = Import("File Name,Size,Allocated,Modified,Attributes,Files,Folders\r" + rows);
  EXPECT_FALSE(i.ok);
  EXPECT_EQ(i.line, 7);  // the bad date's row starts after the three line breaks in the name
  EXPECT_NE(i.At("/s/a \"q\",b.txt"), nullptr);
  EXPECT_NE(i.At("/s/two\nlines\rand\r\nthree"), nullptr);

  // A trailing "." is a real name on Linux; only Windows-made files mark dotless names so.
  Imported dots = Import(kHeader + Row("/s/a.") + Row("C:\\README.") + Row("C:\\b.."));
  EXPECT_NE(dots.At("/s/a."), nullptr);
  EXPECT_NE(dots.At("C:\\README"), nullptr);
  EXPECT_NE(dots.At("C:\\b.."), nullptr);
}

TEST_F(CsvImport, DeepPathCostsMemoryByRowsNotDepth) {
  // One row 40,000 folders deep: keyed by full path text this took gigabytes.
  std::string path;
  // Storing the full path of each of these folders would take 2 + 4 + ... + 80,000 characters,
  // about 1.6 billion. The root brings the folder count to 40,001.
  for (int k = 0; k < 40000; ++k) path += "/d";
  Imported i = Import(kHeader + Row(path + "/f.txt"));
  ASSERT_TRUE(i.ok);
  EXPECT_EQ(i.reader->FDirList.size(), 40001u);
}

TEST_F(CsvImport, NoFolderGivesBlankRootAndFails) {
  for (const std::string& text : {std::string(), std::string(kHeader), std::string(kHeader) + Row("x.txt")}) {
    Imported i = Import(text);
    EXPECT_FALSE(i.ok);
    EXPECT_EQ(i.line, 0);
    ASSERT_NE(i.reader->MFTRoot, nullptr);
    EXPECT_TRUE(i.reader->MFTRoot->IsFolder());
    EXPECT_EQ(i.reader->MFTRoot->FilenameLen, 0);
    EXPECT_EQ(i.reader->MFTRoot->RecNo, 5u);
  }
}

TEST_F(CsvImport, NamesMadeHereReadWhole) {
  // A quote inside a name ends the path only where a separator follows it; bytes that are
  // no UTF-8 come back as they were.
  Imported i = Import(kHeader + Row("/srv/say \"hi\".txt") + Row("/srv/\xFF\xFE.bin") +
                      Row("/srv/\xC3\xA9t\xC3\xA9/"));
  ASSERT_TRUE(i.ok);
  EXPECT_NE(i.At("/srv/say \"hi\".txt"), nullptr);
  // The name is held as UTF-16, so the two invalid bytes must survive the way there and back
  // instead of turning into replacement characters.
  EXPECT_NE(i.At("/srv/\xFF\xFE.bin"), nullptr);
  ASSERT_NE(i.At("/srv/\xC3\xA9t\xC3\xA9"), nullptr);
  EXPECT_EQ(i.At("/srv/\xC3\xA9t\xC3\xA9")->Name(), u"\u00e9t\u00e9");
  EXPECT_EQ(PathSeparatorOf(*i.reader->FFileList[0]), u'/');
}

TEST_F(CsvImport, OverlongLineIsSkipped) {
  // The name alone is 3,145,728 bytes, beyond what a row may hold. Reading has to resume at the
  // next line, so the row after it is still imported.
  const std::string huge = "\"C:\\" + std::string(3 << 20, 'a') + ".txt\",1,2," + kDate + ",32,0,0\r\n";
  Imported i = Import(kHeader + huge + Row("C:\\after.txt"));
  ASSERT_TRUE(i.ok);
  EXPECT_EQ(i.Paths(), (std::vector<std::string>{"C:\\", "C:\\after.txt"}));
}

// A large export whose record boundaries are hard to find from the middle of the file:
// quoted names hold line breaks (CR LF, LF, a lone CR) and lines that read like rows, some
// over many lines, some longer than a block or than a row may be; quotes doubled and not;
// rows cut short, unquoted, listed twice, a file listed as a folder; lines end in CR LF, LF
// or a lone CR; an unclosed quote at the end.
std::string HardExport(int rows) {
  std::string t = kCapacityHeader;
  t += "\"C:\\\",0,0," + std::string(kDate) + ",16,0,0,1000,400,600,0\r\n";
  // Every seventh row ends differently: row 0 in LF, row 7 in CR, row 14 in LF again. The rest end
  // in CR LF.
  const char* const ends[] = {"\r\n", "\n", "\r"};
  const std::string lookalike = "\"C:\\fake\\x.txt\",1,2," + std::string(kDate) + ",32,0,0";
  for (int k = 0; k < rows; ++k) {
    const std::string folder = "C:\\d" + std::to_string(k / 40) + "\\";
    const std::string end = ends[k % 7 == 0 ? 1 + (k / 7) % 2 : 0];
    char date[24];
    std::snprintf(date, sizeof date, "2021/%02d/15 %02d:30:00", 1 + k % 12, k % 24);
    // With 200,000 rows the product peaks at 1,583,792,081, which still fits an int; above roughly
    // 271,000 rows it would not.
    const std::string values = std::to_string(k * 7919 % 100000) + ",4096," + date + ",32,0,0";
    std::string name = "f" + std::to_string(k);
    // The remainder picks the odd rows. Cases that break change the name and go on to the common
    // append below; cases that continue have already written their whole row and move on to the
    // next k. As examples, k = 70 lists "C:\d1\f69" again, and k = 177 puts an entry below the
    // file "C:\d4\f175".
    switch (k % 97) {
      case 5: name += "\r\n" + lookalike + "\r\nrest"; break;
      case 17: name += "\n\n\"\",\"\r" + lookalike + "\r"; break;
      case 33: name += "\"\"doubled\"\" and \"bare"; break;
      case 41: t += "\"" + folder + "short\",1,2" + end; continue;
      case 55: t += folder + "bare.txt," + values + end; continue;
      case 70: name = "f" + std::to_string(k - 1); break;  // the later row wins
      case 80: t += "\"" + folder + "f" + std::to_string(k - 2) + "\\g\"," + values + end; continue;
    }
    if (k % 1000 == 500)
      for (int n = 0; n < 60; ++n) name += "\r\n" + lookalike;
    // Longer than a block, and longer than a row may be: lines that read like unquoted rows.
    const int longLines = k == 100000 ? 25000 : k % 25000 == 12345 ? 1500 : 0;
    // Each added line is 38 bytes, so 1,500 of them make 57,000 bytes and 25,000 make 950,000.
    // They hold no quote, so none of them can close the name.
    for (int n = 0; n < longLines; ++n) name += "\r\nx.txt,1,2," + std::string(kDate) + ",32,0,0";
    t += "\"" + folder + name + "\"," + values + end;
  }
  return t + "\"C:\\d0\\open,1,2";
}

// Everything an import leaves, in list order.
std::vector<std::string> Described(const Imported& i) {
  std::vector<std::string> out{std::to_string(i.ok) + " " + std::to_string(i.line) + " " +
                               std::to_string(i.hasFiles) + " " + Utf16ToUtf8(i.reader->ImportFailure) + " " +
                               std::to_string(i.reader->CSVDinfo.totalspace)};
  for (const std::u16string& w : i.reader->ImportWarnings) out.push_back(Utf16ToUtf8(w));
  for (PMFT_RECORD r : i.reader->FFileList) {
    std::ostringstream row;
    // Seventeen significant digits tell any two different doubles apart, so even a difference in
    // the last bit of a date shows.
    row.precision(17);
    row << Utf16ToUtf8(GetRecordPath(*r)) << '|' << r->RecNo << '|' << r->FileSize << '|' << r->AllocSize << '|'
        << r->ModifiedDate << '|' << r->DOSAttrib << '|' << r->IsFolder();
    out.push_back(row.str());
  }
  return out;
}

// The one-thread import is the reference, and other thread counts must give exactly the same. No
// fixed listing is expected, so the generated text may be as odd as needed.
TEST_F(CsvImport, BlocksParsedOnThreadsGiveWhatOneThreadGives) {
  const std::string whole = HardExport(200000);
  // The same with a path that ends the import two thirds in.
  const size_t cut = whole.find("\"C:\\d3333\\f");
  ASSERT_NE(cut, std::string::npos);
  const std::string failing = whole.substr(0, cut) + Row("C:\\d3333\\..\\x") + whole.substr(cut);
  for (const std::string* text : {&whole, &failing}) {
    const std::vector<std::string> one = Described(Import(*text, false, 1));
    ASSERT_GT(one.size(), 100000u);  // neither ends early by mistake
    // The first character of the first item is the success flag, so this confirms that the
    // reference run succeeds on the whole text and fails on the altered one.
    EXPECT_EQ(one[0].substr(0, 1), text == &whole ? "1" : "0");
    for (int threads : {2, 5, 16, 64}) {
      SCOPED_TRACE(threads);
      const std::vector<std::string> many = Described(Import(*text, false, threads));
      // The first difference only: the lists are long.
      const auto diff = std::mismatch(one.begin(), one.end(), many.begin(), many.end());
      // When one list is just the start of the other, the shorter side is at its end and compares
      // as an empty string, so missing or extra items are reported too.
      EXPECT_EQ(diff.first == one.end() ? "" : *diff.first, diff.second == many.end() ? "" : *diff.second)
          << "at " << (diff.first - one.begin());
    }
  }
}

// Sets its own zone instead of using the UTC fixture. Noon in July is two hours ahead of UTC and
// becomes 10:00, while noon in January is one hour ahead and becomes 11:00, whatever rule applies
// on the day of the run.
TEST(CsvImportZone, DatesUseTheZoneRulesOfTheirDay) {
  ZoneScope zone("CET-1CEST,M3.5.0,M10.5.0/3");
  Imported i = Import(kHeader + Row("C:\\summer.txt", "1,2,2021/07/01 12:00:00,32,0,0") +
                      Row("C:\\winter.txt", "1,2,2021/01/01 12:00:00,32,0,0") +
                      Row("C:\\old.txt", "1,2,1601/01/01 00:00:00,32,0,0"));
  ASSERT_TRUE(i.ok);
  EXPECT_DOUBLE_EQ(i.At("C:\\summer.txt")->ModifiedDate, Utc(44378, 10, 0, 0));
  EXPECT_DOUBLE_EQ(i.At("C:\\winter.txt")->ModifiedDate, Utc(44197, 11, 0, 0));
  // Before day 0 the time of day is still the size of the fraction, so 23:00 is subtracted from
  // the negative day number: -109206 - 23/24, not -109206 + 23/24.
  EXPECT_DOUBLE_EQ(i.At("C:\\old.txt")->ModifiedDate, -109206 - 23 / 24.0);  // 1600-12-31 23:00 UTC
}

TEST_F(CsvImport, ReportsProgressAndStopsWhenCancelled) {
  std::string text = kHeader;
  for (int k = 0; k < 2000; ++k) text += Row("C:\\D\\f" + std::to_string(k) + ".txt");

  std::vector<int> percents;
  auto reader = TNTFS_FILES::CreateSlow(u"x.csv");
  reader->index = 3;
  reader->OnProgress = [&](int index, int percent, int64_t files, int64_t dirs) {
    EXPECT_EQ(index, 3);
    EXPECT_EQ(dirs, 0);
    // The list grows at the end of the callback, so its size is the number of earlier calls. The
    // second call, for instance, must report at least 499 files.
    EXPECT_GE(files, int64_t(percents.size()) * 500 - 1);
    percents.push_back(percent);
  };
  std::istringstream in(text);
  bool hasFiles = false;
  int64_t line = 0;
  ASSERT_TRUE(reader->ImportCSVStream(in, false, text.size(), hasFiles, line));
  // The header and 2,000 rows make 2,001 lines, so calls come at 500, 1,000, 1,500 and 2,000, and
  // the fifth is the closing one. The first falls near a quarter of the text, hence the bounds of
  // 15 and 35.
  ASSERT_EQ(percents.size(), 5u);  // every 500 lines, then once at the end
  EXPECT_GT(percents[0], 15);
  EXPECT_LT(percents[0], 35);
  EXPECT_EQ(percents.back(), 100);

  auto cancelled = TNTFS_FILES::CreateSlow(u"x.csv");
  cancelled->OnProgress = [&](int, int, int64_t, int64_t) { cancelled->CancelProcess(); };
  std::istringstream again(text);
  // A cancelled import still returns true and keeps the records made so far; an invalid date or a
  // refused path returns false.
  EXPECT_TRUE(cancelled->ImportCSVStream(again, false, text.size(), hasFiles, line));
  EXPECT_EQ(cancelled->FFileList.size(), 2u + 499u);  // C:, D and the files of lines 2 to 500
}

// Through the reader's own entry: the file, its kind by extension, the roll-up.
class CsvImportFile : public CsvImport {
protected:
  std::string Write(const std::string& name, const std::string& text) {
    // The process id in the name keeps test processes that run at the same time from overwriting
    // each other's files.
    const std::string path = testing::TempDir() + "/quarnel-csv-" + std::to_string(getpid()) + "-" + name;
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the reader opens it. Binary mode writes the line ends as given.
    std::ofstream(path, std::ios::binary) << text;
    FPaths.push_back(path);
    return path;
  }
  void TearDown() override {
    for (const std::string& p : FPaths) std::remove(p.c_str());
  }
  static std::unique_ptr<TNTFS_FILES> Scan(const std::string& path) {
    auto r = TNTFS_FILES::CreateSlow(Utf8ToUtf16(path));
    r->ProcessMFTRecords(u"", u"", false, false, false);
    // Sizes are rolled up only after a good import. The second identical call is deliberate in
    // effect: the expected totals must hold after it, so a repeat may not add to the first result,
    // for example turning 30 into 60.
    if (!r->WasError) {
      r->CalculateDirSizes(true, r->WasCSVFile, r->CSVHasFilesFlag, false, false);
      r->CalculateDirSizes(true, r->WasCSVFile, r->CSVHasFilesFlag, false, false);
    }
    return r;
  }
  std::vector<std::string> FPaths;
};

// With no file rows to add up, the numbers in the folder rows are the result. The root keeps its
// own 1000 and 5 instead of being increased by the 600 and 400 below it. The upper-case extension
// must be recognised as well.
TEST_F(CsvImportFile, FoldersOnlyExportKeepsItsTotalsAndCounts) {
  const std::string path =
      Write("folders.CSV", std::string(kHeader) + Row("C:\\", "1000,2000," + std::string(kDate) + ",16,5,2") +
                               Row("C:\\A\\", "600,1200," + std::string(kDate) + ",16,3,0") +
                               Row("C:\\B\\", "400,800," + std::string(kDate) + ",16,2,0"));
  auto r = Scan(path);
  ASSERT_FALSE(r->WasError) << Utf16ToUtf8(r->ErrorMEssage);
  EXPECT_TRUE(r->WasCSVFile);
  EXPECT_FALSE(r->CSVHasFilesFlag);
  EXPECT_TRUE(r->FDescriptor.CaseInsensitive);
  PMFT_RECORD root = r->MFTRoot;
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->Name(), u"C:");
  EXPECT_EQ(root->SubFoldersTotSize, 1000u);
  EXPECT_EQ(root->SubFoldersTotSizeAlloc, 2000u);
  EXPECT_EQ(root->SubFoldersNumFiles(), 5);
  EXPECT_EQ(root->SubFoldersNumDirs(), 2);
  ASSERT_EQ(root->Children().size(), 2u);
  EXPECT_EQ(root->Children()[0]->SubFoldersTotSize, 600u);
  EXPECT_EQ(root->Children()[0]->SubFoldersNumFiles(), 3);
}

// Once files are listed, the folder's own 999 and 9 are replaced by sums: 10 + 20 gives size 30,
// the files are "a" and "sub/b", and the one folder below is "sub", made from the path.
TEST_F(CsvImportFile, ExportWithFilesRollsUpFromTheFiles) {
  const std::string path = Write(
      "files.tsv", std::string("File Name\tSize\tAllocated\tModified\tAttributes\tFiles\tFolders\r\n") +
                       "\"/data/\"\t999\t999\t" + kDate + "\t16\t9\t9\r\n" + "\"/data/a\"\t10\t4096\t" +
                       kDate + "\t32\t0\t0\r\n" + "\"/data/sub/b\"\t20\t04096\t" + kDate + "\t32\t0\t0\r\n");
  auto r = Scan(path);
  ASSERT_FALSE(r->WasError) << Utf16ToUtf8(r->ErrorMEssage);
  EXPECT_TRUE(r->CSVHasFilesFlag);
  ASSERT_NE(r->MFTRoot, nullptr);
  EXPECT_EQ(r->MFTRoot->Name(), u"/");
  EXPECT_EQ(r->FSeparator, u'/');
  EXPECT_FALSE(r->FDescriptor.CaseInsensitive);
  // The listed folder is not the root, because "/" was made above it, so it has to be looked up by
  // name.
  PMFT_RECORD data = nullptr;
  for (PMFT_RECORD p : r->FFileList)
    if (p->Name() == u"data") data = p;
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->SubFoldersTotSize, 30u);
  EXPECT_EQ(data->SubFoldersTotSizeAlloc, 4096u);  // b's allocation is marked not to count
  EXPECT_EQ(data->SubFoldersNumFiles(), 2);
  EXPECT_EQ(data->SubFoldersNumDirs(), 1);
}

// An import failure is reported through the reader's error flag and text, with the reason in
// brackets, and the two records made before the bad row remain. A file that cannot be opened
// throws instead, so callers have to handle both.
TEST_F(CsvImportFile, FailuresReachTheReader) {
  auto bad = Scan(Write("bad.csv", std::string(kHeader) + Row("C:\\a.txt") +
                                       Row("C:\\b.txt", "1,2,2021-13-01 10:00:00,32,0,0")));
  EXPECT_TRUE(bad->WasError);
  EXPECT_EQ(bad->ErrorMEssage, u"Failed to import CSV file (line 3: invalid date)");
  EXPECT_EQ(bad->FFileList.size(), 2u);

  auto empty = Scan(Write("empty.csv", kHeader));
  EXPECT_TRUE(empty->WasError);
  EXPECT_EQ(empty->ErrorMEssage, u"Failed to import CSV file (no folder found)");

  auto missing = TNTFS_FILES::CreateSlow(Utf8ToUtf16(testing::TempDir() + "/quarnel-csv-none/x.csv"));
  EXPECT_THROW(missing->ProcessMFTRecords(u"", u"", false, false, false), EEngineError);
}

}  // namespace
