/*
 * Checks, on real files in a temporary folder, how a start path is classified and which locale
 * folders are listed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "app/startup/ProcessEnvironment.h"
#include "app/startup/StartupTarget.h"
#include "platform/text/Utf.h"

using namespace quarnel;
namespace fs = std::filesystem;

namespace {

// Makes a folder of its own for each object and removes it with all its content at the end.
// mkdtemp overwrites the X characters in place, so name must be a writable array.
class TempFolder {
public:
  TempFolder() {
    char name[] = "/tmp/quarnel-target-XXXXXX";
    path_ = ::mkdtemp(name);
  }
  ~TempFolder() { fs::remove_all(path_); }
  const std::string& Path() const { return path_; }
  // Creates missing parents first, so dir.csv/inner makes dir.csv a folder.
  void Touch(const std::string& relative) const {
    fs::create_directories(fs::path(path_ + "/" + relative).parent_path());
    std::ofstream(path_ + "/" + relative) << "x";
  }

private:
  std::string path_;
};

}  // namespace

TEST(StartupTarget, TellsFoldersDumpsExportsAndNothing) {
  TempFolder t;
  for (const char* f : {"scan.MFT", "list.Csv", "list.tsv", "notes.txt", "dir.csv/inner"}) t.Touch(f);
  fs::create_symlink(t.Path() + "/scan.MFT", t.Path() + "/link.mft");
  // Links are followed, and the ending counts without regard to case. A missing path, an empty one
  // or a device such as /dev/null gives Nothing.
  struct {
    std::string path;
    app::TStartupTargetKind kind;
  } const cases[] = {
      {t.Path(), app::TStartupTargetKind::Folder},
      {t.Path() + "/dir.csv", app::TStartupTargetKind::Folder},  // a folder whatever its name
      {t.Path() + "/scan.MFT", app::TStartupTargetKind::DumpFile},
      {t.Path() + "/link.mft", app::TStartupTargetKind::DumpFile},
      {t.Path() + "/list.Csv", app::TStartupTargetKind::CsvFile},
      {t.Path() + "/list.tsv", app::TStartupTargetKind::CsvFile},
      {t.Path() + "/notes.txt", app::TStartupTargetKind::Nothing},
      {t.Path() + "/missing.csv", app::TStartupTargetKind::Nothing},
      {"/dev/null", app::TStartupTargetKind::Nothing},
      {"", app::TStartupTargetKind::Nothing},
  };
  for (const auto& c : cases)
    EXPECT_EQ(int(app::ClassifyStartupTarget(platform::Utf8ToUtf16(c.path))), int(c.kind)) << c.path;
}

TEST(StartupTarget, LocaleFoldersAreThoseWithACatalogue) {
  TempFolder t;
  t.Touch("de/LC_MESSAGES/default.mo");
  t.Touch("pt_BR/LC_MESSAGES/default.mo");
  t.Touch("fr/LC_MESSAGES/other.mo");
  t.Touch(".hidden/LC_MESSAGES/default.mo");
  fs::create_directories(t.Path() + "/it/LC_MESSAGES/default.mo");  // a folder, not a catalogue
  auto folders = app::ListLocaleFolders(t.Path());
  // Sorted first, so the comparison does not depend on the order of the listing.
  std::sort(folders.begin(), folders.end());
  EXPECT_EQ(folders, (std::vector<std::u16string>{u"de", u"pt_BR"}));
  EXPECT_TRUE(app::ListLocaleFolders(t.Path() + "/none").empty());
}
