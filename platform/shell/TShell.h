#pragma once
// What the commands ask of the desktop for items on disk: open with the default application,
// show in the file manager, move to the Trash, delete permanently, open a terminal, show
// properties. Paths are byte paths; every call reports failure with its reason.
//
// The program sets the desktop implementation (commands/shell/TDesktopShell.h) at start;
// without it Shell() answers every call with "not available" (it never pretends to have done
// anything). Tests use TFakeShell.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quarnel::platform {

struct TShellResult {
  bool ok = false;
  std::string error;  // what failed and on which path
};

class TShell {
public:
  virtual ~TShell() = default;
  virtual TShellResult Open(const std::string& path) = 0;
  virtual TShellResult ShowInFolder(const std::vector<std::string>& paths) = 0;
  virtual TShellResult MoveToTrash(const std::string& path) = 0;
  // Never follows links, never crosses a mount, refuses every path of protectedRoots.
  // keepGoing, when given, is called now and then with the entries removed so far; false
  // stops the delete (what is left stays, and the result says so).
  using TKeepGoing = std::function<bool(uint64_t removed)>;
  virtual TShellResult DeletePermanently(const std::string& path,
                                         const std::vector<std::string>& protectedRoots,
                                         const TKeepGoing& keepGoing = {}) = 0;
  virtual TShellResult OpenTerminal(const std::string& folder) = 0;
  virtual TShellResult ShowProperties(const std::vector<std::string>& paths) = 0;
};

// Answers every call with a "not available" error.
class TUnavailableShell : public TShell {
public:
  TShellResult Open(const std::string& path) override;
  TShellResult ShowInFolder(const std::vector<std::string>& paths) override;
  TShellResult MoveToTrash(const std::string& path) override;
  TShellResult DeletePermanently(const std::string& path, const std::vector<std::string>& protectedRoots,
                                 const TKeepGoing& keepGoing = {}) override;
  TShellResult OpenTerminal(const std::string& folder) override;
  TShellResult ShowProperties(const std::vector<std::string>& paths) override;
};

// Records every call in order ("Open /a", "Trash /b", ...) and answers with `answer`.
class TFakeShell : public TShell {
public:
  std::vector<std::string> calls;
  TShellResult answer{true, {}};

  TShellResult Open(const std::string& path) override { return Record("Open " + path); }
  TShellResult ShowInFolder(const std::vector<std::string>& paths) override {
    return Record("ShowInFolder" + Join(paths));
  }
  TShellResult MoveToTrash(const std::string& path) override { return Record("Trash " + path); }
  TShellResult DeletePermanently(const std::string& path, const std::vector<std::string>&,
                                 const TKeepGoing& = {}) override {
    return Record("Delete " + path);
  }
  TShellResult OpenTerminal(const std::string& folder) override { return Record("Terminal " + folder); }
  TShellResult ShowProperties(const std::vector<std::string>& paths) override {
    return Record("Properties" + Join(paths));
  }

private:
  static std::string Join(const std::vector<std::string>& paths) {
    std::string s;
    for (const auto& p : paths) s += " " + p;
    return s;
  }
  TShellResult Record(std::string call) {
    calls.push_back(std::move(call));
    return answer;
  }
};

// The process's shell layer; set by the program at start (not owned), nullptr restores the
// unavailable one.
TShell& Shell();
void SetShell(TShell* shell);

}  // namespace quarnel::platform
