#pragma once
// How a URL or a path is handed to the operating system's default handler.
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/input_limits.hpp"

namespace board::opener {

enum class OpenPlatform { windows, macos, freedesktop };

// The platform this executable was built for.
OpenPlatform build_platform();

// Run an opener program with the target as its only argument: a launch,
// let go once `hand_over` has passed.
struct ProgramPlan {
  std::string program;
  std::vector<std::string> args;
  std::chrono::milliseconds hand_over = core::limits::kLaunchHandOver;
  bool operator==(const ProgramPlan&) const = default;
};

// Hand the target to the Windows shell.
struct ShellPlan {
  std::string target;
  bool operator==(const ShellPlan&) const = default;
};

using OpenPlan = std::variant<ProgramPlan, ShellPlan>;

// True when the text before the first ':' is http, https, mailto or tel,
// ignoring ASCII case. Nothing after the colon is looked at.
bool allowed_url_scheme(std::string_view url);

OpenPlan plan_open(OpenPlatform platform, std::string_view target);

// The form of a path handed to an opener program. Both xdg-open and open
// take a leading '-' as an option and xdg-open takes "name:" as a URL, so a
// relative path is given as "./path"; it names the same file.
std::string path_target(OpenPlatform platform, std::string_view path);

// Why a path that exists is not opened: executables and scripts would run
// rather than open. `head` is the file's first bytes (kOpenHeadBytes of
// them: a "#!" script or a desktop entry would run even without an execute
// bit or its usual name); `target` the file a link leads to.
// None when it may be opened.
inline constexpr std::size_t kOpenHeadBytes = 4096;
std::optional<std::string> refusal_reason(OpenPlatform platform, const std::filesystem::path& path,
                                          const std::filesystem::file_status& status, std::string_view head = {},
                                          const std::filesystem::path& target = {});

// Carries the plan out and waits for the opener (not the opened application)
// until it exits or hands over.
std::expected<void, std::string> open_with_shell(const OpenPlan& plan);

// The platform halves of open_with_shell.
std::expected<void, std::string> run_opener_program(const ProgramPlan& plan);
std::expected<void, std::string> shell_execute_open(const ShellPlan& plan);

#if defined(_WIN32) && defined(BOARD_TEST_HOOKS)
// Stands in for ShellExecuteW (tests): the verb, the file and the show
// command it would get; returns what ShellExecuteW would (above 32 is
// success). An empty function restores the real call.
using ShellExecuteCall = std::function<std::intptr_t(const std::wstring& verb, const std::wstring& file, int show)>;
ShellExecuteCall set_shell_execute(ShellExecuteCall call);
#endif

}  // namespace board::opener
