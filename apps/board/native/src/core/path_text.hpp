#pragma once
// File-system paths shown in messages and handed on as text.
#include <filesystem>
#include <string>
#include <string_view>

namespace board::core {

// The path as UTF-8, any part that is not valid Unicode shown as U+FFFD.
std::string path_text(const std::filesystem::path& path);

// Whether the path converts to text without loss.
bool path_is_unicode(const std::filesystem::path& path);

// The path a UTF-8 text names. On Windows a path made from a plain string
// would read it in the ANSI code page and turn "é" into "Ã©".
std::filesystem::path text_path(std::string_view utf8);

}  // namespace board::core
