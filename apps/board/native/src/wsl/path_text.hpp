#pragma once
// File-system paths shown in messages and handed on as text.
#include <filesystem>
#include <string>

namespace board::wsl {

// The path as UTF-8, any part that is not valid Unicode shown as U+FFFD.
std::string path_text(const std::filesystem::path& path);

// Whether the path converts to text without loss.
bool path_is_unicode(const std::filesystem::path& path);

}  // namespace board::wsl
