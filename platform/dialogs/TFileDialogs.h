#pragma once
// The file and folder choosers the window and the dialogs ask for. The Qt implementation comes
// with the window; until then FileDialogs() answers Unavailable (never a silent "cancelled").
// Tests use TFakeFileDialogs.

#include <string>
#include <vector>

namespace quarnel::platform {

struct TFileFilter {
  std::u16string description;            // "CSV files"
  std::vector<std::u16string> patterns;  // "*.csv"
};

struct TDialogAnswer {
  enum class TStatus { Chosen, Cancelled, Unavailable } status = TStatus::Cancelled;
  std::string path;
};

class TFileDialogs {
public:
  virtual ~TFileDialogs() = default;
  virtual TDialogAnswer ChooseFolder(const std::u16string& title, const std::string& startFolder) = 0;
  virtual TDialogAnswer OpenFile(const std::u16string& title, const std::string& startFolder,
                                 const std::vector<TFileFilter>& filters) = 0;
  virtual TDialogAnswer SaveFile(const std::u16string& title, const std::string& startPath,
                                 const std::vector<TFileFilter>& filters,
                                 const std::u16string& defaultSuffix) = 0;
};

class TUnavailableFileDialogs : public TFileDialogs {
public:
  TDialogAnswer ChooseFolder(const std::u16string&, const std::string&) override { return Unavailable(); }
  TDialogAnswer OpenFile(const std::u16string&, const std::string&,
                         const std::vector<TFileFilter>&) override {
    return Unavailable();
  }
  TDialogAnswer SaveFile(const std::u16string&, const std::string&, const std::vector<TFileFilter>&,
                         const std::u16string&) override {
    return Unavailable();
  }

private:
  static TDialogAnswer Unavailable() { return {TDialogAnswer::TStatus::Unavailable, {}}; }
};

// Hands out scripted answers in order (Cancelled once they run out) and records each request.
class TFakeFileDialogs : public TFileDialogs {
public:
  struct TRequest {
    std::string kind;  // "folder", "open", "save"
    std::u16string title;
    std::string start;
    std::vector<TFileFilter> filters;
  };
  std::vector<TDialogAnswer> answers;
  std::vector<TRequest> requests;

  TDialogAnswer ChooseFolder(const std::u16string& title, const std::string& start) override {
    return Next({"folder", title, start, {}});
  }
  TDialogAnswer OpenFile(const std::u16string& title, const std::string& start,
                         const std::vector<TFileFilter>& filters) override {
    return Next({"open", title, start, filters});
  }
  TDialogAnswer SaveFile(const std::u16string& title, const std::string& start,
                         const std::vector<TFileFilter>& filters, const std::u16string&) override {
    return Next({"save", title, start, filters});
  }

private:
  TDialogAnswer Next(TRequest request) {
    requests.push_back(std::move(request));
    if (requests.size() > answers.size()) return {};
    return answers[requests.size() - 1];
  }
};

TFileDialogs& FileDialogs();
void SetFileDialogs(TFileDialogs* dialogs);  // not owned; nullptr restores the default

}  // namespace quarnel::platform
