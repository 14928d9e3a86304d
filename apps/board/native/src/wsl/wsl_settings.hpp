#pragma once
// What the WSL code takes from its surroundings, in one place so that tests
// can stand in for Windows: the programs it starts, whether this is Windows,
// the environment it reads and the check for folders seen through
// \\wsl.localhost\…. Read as a snapshot; replaced as a whole.
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/input_limits.hpp"
#include "process/program.hpp"

namespace board::wsl {

struct WslSettings {
  bool is_windows = false;
  // The limits of the runs (core/input_limits.hpp): an answer (wsl.exe's own
  // questions, a command in a distribution, the setup tool's queries) past
  // `answer_time` did not answer and is ended with what it started; a long
  // run that changes the system (a distribution's install or configuration,
  // the elevated feature install, the setup) is ended after `long_run_idle`
  // with no output, or at `long_run_ceiling`.
  std::chrono::milliseconds answer_time = core::limits::kAnswerTime;
  std::chrono::milliseconds long_run_idle = core::limits::kLongRunIdle;
  std::chrono::milliseconds long_run_ceiling = core::limits::kLongRunCeiling;
  std::string wsl_program = "wsl.exe";
  std::string powershell_program = "powershell.exe";
  // An environment variable when set and valid Unicode (it may be empty).
  std::function<std::optional<std::string>(const char* name)> env;
  // The native Orlim home (ORLIM_HOME, else $HOME/.orlim).
  std::function<std::optional<std::filesystem::path>()> orlim_home;
  // Whether a path is an existing directory, links followed; errors count as no.
  std::function<bool(const std::filesystem::path&)> is_directory;
  // Runs at the start of every blocking job of the WSL commands, so tests can
  // make a job fail the way an internal fault does (builds with test hooks only).
  std::function<void()> on_job_start;
};

// The settings of this build and process.
WslSettings default_wsl_settings();

// The settings in force. The snapshot stays valid while it is held.
std::shared_ptr<const WslSettings> wsl_settings();
void set_wsl_settings(WslSettings settings);

// Installs settings for a scope (tests), restoring the previous ones after.
class ScopedWslSettings {
 public:
  explicit ScopedWslSettings(WslSettings settings);
  ~ScopedWslSettings();
  ScopedWslSettings(const ScopedWslSettings&) = delete;
  ScopedWslSettings& operator=(const ScopedWslSettings&) = delete;

 private:
  std::shared_ptr<const WslSettings> saved_;
};

// The settings' environment lookup, and the same with white space trimmed and
// blank counted as absent.
std::optional<std::string> wsl_env(const char* name);

// Calls the test hook, when one is set.
void wsl_job_start();

// The limits of the settings in force, from now.
process::TimeLimit wsl_answer_limit();
process::TimeLimit wsl_long_run_limit();

}  // namespace board::wsl
