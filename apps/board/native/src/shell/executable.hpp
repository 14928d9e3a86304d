#pragma once
// The running executable.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace board::shell {

std::expected<std::filesystem::path, std::string> current_executable();

// Linux: an installed update replaced the file, so the kernel marks the old
// one deleted; the path itself still names the installed executable.
std::string without_deleted_mark(std::string link_target);

}  // namespace board::shell
