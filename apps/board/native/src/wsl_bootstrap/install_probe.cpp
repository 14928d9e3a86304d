/*
 * Asks wsl.exe three questions in turn and packs the texts and exit codes into one JSON object.
 * Off Windows the same keys are filled from a fixed outcome, so a reader finds the same shape
 * either way.
 */
#include "wsl_bootstrap/install_probe.hpp"

#include "wsl/wsl_settings.hpp"
#include "wsl_bootstrap/wsl_checks.hpp"

namespace board::wsl_bootstrap {

namespace {

OrderedJson outcome_json(const WslRun& run) {
  return {{"code", run.code ? OrderedJson(*run.code) : OrderedJson(nullptr)}, {"text", run.text}};
}

}  // namespace

std::expected<OrderedJson, std::string> probe_wsl_install() {
  if (!wsl::wsl_settings()->is_windows) {
    const WslRun none{"wsl.exe is only available on Windows", std::nullopt, false};
    return OrderedJson{{"platform", "notWindows"},
            {"wslExePresent", false},
            {"version", outcome_json(none)},
            {"status", outcome_json(none)},
            {"list", outcome_json(none)}};
  }
  // One after another, whatever each one's outcome, until one does not answer.
  const WslRun version = run_wsl_outcome({"--version"});
  // Only a run past its time limit stops the probe here. A wsl.exe that could not start still
  // counts as answered, with ran false and a null code, so the next question is asked.
  if (!version.answered) return std::unexpected(version.text);
  const WslRun status = run_wsl_outcome({"--status"});
  if (!status.answered) return std::unexpected(status.text);
  const WslRun list = run_wsl_outcome({"--list", "--verbose"});
  if (!list.answered) return std::unexpected(list.text);
  return OrderedJson{{"platform", "windows"},
          {"wslExePresent", version.ran || status.ran || list.ran},
          {"version", outcome_json(version)},
          {"status", outcome_json(status)},
          {"list", outcome_json(list)}};
}

}  // namespace board::wsl_bootstrap
