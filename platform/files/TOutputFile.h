#pragma once
// A file written whole or not at all: the bytes go to a temporary file in the target's
// folder through a 64 KiB buffer, and only Commit (flushed, synced) renames it over the
// target. Until then the target is untouched; a writer destroyed without Commit, or one
// whose write failed (disk full, permission), removes its temporary file. One thread.

#include <cstdint>
#include <string>
#include <string_view>

namespace quarnel::platform {

class TOutputFile {
public:
  explicit TOutputFile(std::string target);
  ~TOutputFile();
  TOutputFile(const TOutputFile&) = delete;
  TOutputFile& operator=(const TOutputFile&) = delete;

  // False once anything failed; Error says what, naming the file and the system's reason.
  bool Ok() const { return FError.empty(); }
  const std::string& Error() const { return FError; }
  const std::string& Target() const { return FTarget; }
  // The temporary file's path (empty when it could not be made).
  const std::string& TemporaryPath() const { return FTemp; }

  void Write(std::string_view bytes);
  // Writes what is buffered, syncs, and renames onto the target; false (with Error) when any
  // step or any earlier write failed, and nothing of it is left behind.
  bool Commit();

private:
  bool Flush();
  // Straight to the file, past the buffer (which must be empty).
  void WriteAll(std::string_view bytes);
  void Fail(const std::string& what, int error);

  std::string FTarget, FTemp, FError;
  std::string FBuffer;
  int FFd = -1;
  uint64_t FWrittenBytes = 0, FSyncedBytes = 0;  // to the file; handed to the disk
};

// Makes path's folder and its missing parents; false (with errorText) when it cannot.
bool CreateParentFolders(const std::string& path, std::string* errorText = nullptr);

}  // namespace quarnel::platform
