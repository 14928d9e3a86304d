#pragma once
// Running wsl.exe: the argument list for one program inside a distribution,
// the captured run, the first-line picker and the name rule.
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "wsl/wsl_process.hpp"

namespace board::wsl {

using ArgList = std::vector<std::string>;

// "-d", distro, "-e", program, then the arguments: -e starts the program
// directly, without a shell. The distro is not checked here.
ArgList wsl_exec_args(std::string_view distro, std::string_view program, const std::vector<std::string>& args);

// "wsl.exe" and the arguments joined by blanks, unquoted (messages only).
std::string wsl_display_text(const ArgList& args);

// wsl.exe (the settings' program) with these arguments, no console window,
// standard input from the null device.
process::Spec wsl_process(ArgList args);

// Why a captured run gave no output; `unanswered` when it ran past its
// answer time, which says nothing of what it would have answered.
struct CaptureError {
  std::string text;
  bool unanswered = false;
};

// Standard output read as lossy UTF-8, untrimmed; or "could not run …",
// "wsl.exe … did not answer within N s" (the settings' answer time) or
// "wsl.exe exited <code>: <trimmed standard error>".
std::expected<std::string, CaptureError> run_wsl_capture(const ArgList& args);

// The first non-blank line, trimmed, when it begins with "/".
std::optional<std::string> first_output_line(std::string_view text);

// Not empty; an ASCII letter or digit first; then ASCII letters, digits,
// "-", "." and "_". Used for distribution and UNIX user names.
bool is_usable_distro_name(std::string_view name);

}  // namespace board::wsl
