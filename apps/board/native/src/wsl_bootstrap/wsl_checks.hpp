#pragma once
// The two captured wsl.exe runs whose output is decoded by the UTF-16LE /
// UTF-8 rule and whose exit code is data for the caller.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "wsl/wsl_run.hpp"

namespace board::wsl_bootstrap {

// A run past its answer time did not answer: it has no code, its text says
// so, and it is never read as one of the run's answers.
struct WslCheck {
  std::string text;                  // decoded standard output, the start error, or why it did not answer
  std::optional<std::int32_t> code;  // none when wsl.exe did not start or did not answer
  bool answered = true;
};

struct WslRun {
  std::string text;  // standard output, then a line feed and standard error when that is not blank
  std::optional<std::int32_t> code;
  bool ran = false;
  bool answered = true;
};

// Standard error is discarded.
WslCheck run_wsl_check(wsl::ArgList args);
WslRun run_wsl_outcome(std::vector<std::string> args);

}  // namespace board::wsl_bootstrap
