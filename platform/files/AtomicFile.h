#pragma once
// Whole-file reads and crash-safe whole-file writes: the new content goes to a temporary file
// beside the target, is flushed, and replaces the target by rename, so a crash leaves either
// the old or the new file, never a truncated one.

#include <optional>
#include <string>
#include <string_view>

namespace quarnel::platform {

// The file's bytes, or nothing when it cannot be read (errorText says why).
std::optional<std::string> ReadWholeFile(const std::string& path, std::string* errorText = nullptr);

// Keeps the permission bits of an existing target. False (with errorText) on any failure;
// the target is then unchanged.
bool WriteFileAtomically(const std::string& path, std::string_view bytes, std::string* errorText = nullptr);

}  // namespace quarnel::platform
