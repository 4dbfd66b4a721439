#pragma once
// Shared pieces of the scan-thread tests: one Qt application object for the process (the
// main-window test binary makes its own first), and small folder trees in a temporary folder.

#include <QCoreApplication>
#include <filesystem>
#include <fstream>
#include <string>

namespace quarnel::mainwindow::test {

inline void EnsureApp() {
  if (QCoreApplication::instance()) return;
  static int argc = 1;
  static char name[] = "quarnel_scan_tests";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
}

// A temporary folder removed with the object.
class TTempTree {
public:
  TTempTree() {
    char tmpl[] = "/tmp/quarnel-scan-XXXXXX";
    Root = mkdtemp(tmpl);
  }
  ~TTempTree() {
    std::error_code ec;
    std::filesystem::remove_all(Root, ec);
  }
  TTempTree(const TTempTree&) = delete;
  TTempTree& operator=(const TTempTree&) = delete;

  void File(const std::string& rel, size_t bytes) {
    const std::filesystem::path p = Root / rel;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << std::string(bytes, 'x');
  }
  void Folder(const std::string& rel) { std::filesystem::create_directories(Root / rel); }
  // folders x files of one byte each, two levels deep.
  void Wide(int folders, int files) {
    // Built by append: g++ 12 warns falsely (-Wrestrict) on "literal" + std::string.
    for (int d = 0; d < folders; ++d)
      for (int f = 0; f < files; ++f) {
        std::string rel = "w";
        rel.append(std::to_string(d)).append("/f").append(std::to_string(f)).append(".dat");
        File(rel, 1);
      }
  }
  std::u16string Path() const { return Root.u16string(); }

  std::filesystem::path Root;
};

}  // namespace quarnel::mainwindow::test
