#pragma once
// Puts a verified package in place of the running executable.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace board::shell::updater {

// The running executable's path (the target of /proc/self/exe).
std::expected<std::filesystem::path, std::string> running_executable();

// Writes `bytes` to a new file beside `target`, syncs it, makes it 0755 and
// renames it over `target`, so the target is at every moment either the old
// file or the whole new one.
std::expected<void, std::string> replace_file_atomically(const std::filesystem::path& target, std::string_view bytes);

}  // namespace board::shell::updater
