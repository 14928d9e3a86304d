/*
 * Keeps one immutable settings object for the process behind a mutex and hands out shared pointers
 * to it. Replacing the settings swaps the pointer and leaves the old object untouched, so a holder
 * keeps reading consistent values. The helpers at the end take a fresh snapshot on every call and
 * so follow whatever is in force then.
 */
#include "wsl/wsl_settings.hpp"

#include <mutex>
#include <system_error>

#include "core/env.hpp"
#include "core/home_config.hpp"

namespace board::wsl {

namespace {

std::mutex settings_mutex;

// Call with settings_mutex held. The first call builds the defaults under that lock, so
// default_wsl_settings must not call wsl_settings().
std::shared_ptr<const WslSettings>& slot() {
  static std::shared_ptr<const WslSettings> current = std::make_shared<const WslSettings>(default_wsl_settings());
  return current;
}

std::shared_ptr<const WslSettings> exchange(std::shared_ptr<const WslSettings> next) {
  std::lock_guard lock(settings_mutex);
  auto previous = std::move(slot());
  slot() = std::move(next);
  // The caller receives the old pointer, so settings dropped here are destroyed after the lock is
  // released.
  return previous;
}

}  // namespace

WslSettings default_wsl_settings() {
  WslSettings s;
#ifdef _WIN32
  s.is_windows = true;
#endif
#ifdef BOARD_TEST_HOOKS
  // End-to-end tests run the Windows paths on Linux against fake programs.
  if (core::env_var("ORLIM_BOARD_TEST_IS_WINDOWS") == "1") s.is_windows = true;
  if (auto wsl = core::env_var("ORLIM_BOARD_TEST_WSL_PROGRAM"); wsl && !wsl->empty()) s.wsl_program = *wsl;
  if (auto ps = core::env_var("ORLIM_BOARD_TEST_POWERSHELL_PROGRAM"); ps && !ps->empty()) s.powershell_program = *ps;
#endif
  s.env = [](const char* name) { return core::env_var(name); };
  s.orlim_home = [] { return core::orlim_home_dir(); };
  s.is_directory = [](const std::filesystem::path& p) {
    std::error_code ec;
    return std::filesystem::is_directory(p, ec);
  };
  return s;
}

std::shared_ptr<const WslSettings> wsl_settings() {
  std::lock_guard lock(settings_mutex);
  return slot();
}

void set_wsl_settings(WslSettings settings) { exchange(std::make_shared<const WslSettings>(std::move(settings))); }

ScopedWslSettings::ScopedWslSettings(WslSettings settings)
    : saved_(exchange(std::make_shared<const WslSettings>(std::move(settings)))) {}

// Scopes must end in reverse order of creation, because each one puts back what it displaced,
// whatever is in force by then.
ScopedWslSettings::~ScopedWslSettings() { exchange(std::move(saved_)); }

std::optional<std::string> wsl_env(const char* name) {
  auto s = wsl_settings();
  // Calling an empty std::function would throw, so without a lookup every variable reads as unset.
  if (!s->env) return std::nullopt;
  return s->env(name);
}

process::TimeLimit wsl_answer_limit() { return process::answer_limit(wsl_settings()->answer_time); }

process::TimeLimit wsl_long_run_limit() {
  const auto s = wsl_settings();
  return process::long_run_limit(s->long_run_idle, s->long_run_ceiling);
}

void wsl_job_start() {
#ifdef BOARD_TEST_HOOKS
  auto s = wsl_settings();
  if (s->on_job_start) s->on_job_start();
#endif
}

}  // namespace board::wsl
