#pragma once
// The running executable: where it is, and starting it again in place of
// this process.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace board::shell {

std::expected<std::filesystem::path, std::string> current_executable();

// Linux: an installed update replaced the file, so the kernel marks the old
// one deleted; the path itself still names the installed executable.
std::string without_deleted_mark(std::string link_target);

// Starts the current executable again, without arguments, in this process's
// place; ends the process with exit code 1 when that fails.
[[noreturn]] void restart_executable();

}  // namespace board::shell
