/*
 * Runs wsl.exe to its end and turns a result or a failure into text plus an optional code, so
 * callers get no separate error path. Both functions sort failures alike: time limit first, then
 * output limit, then the rest as a run that gave no code.
 */
#include "wsl_bootstrap/wsl_checks.hpp"

#include "core/input_limits.hpp"
#include "core/text.hpp"
#include "wsl/output_decoding.hpp"

namespace board::wsl_bootstrap {

namespace {

// A run ended for printing too much had started: it answers the code the
// board ended it with (TerminateProcess's 1 on Windows) and why.
constexpr std::int32_t kEndedCode = 1;

std::string unanswered_text(const process::Failure& failure, const wsl::ArgList& args) {
  return wsl::wsl_display_text(args) + " " + failure.text;
}

}  // namespace

WslCheck run_wsl_check(wsl::ArgList args) {
  auto run = wsl::capture_process(wsl::wsl_process(args));
  if (!run && run.error().kind == process::Failure::time_limit)
    return {unanswered_text(run.error(), args), std::nullopt, false};
  if (!run && run.error().kind == process::Failure::output_limit)
    return {core::limits::output_limit_error("wsl.exe"), kEndedCode};
  if (!run) return {"wsl.exe: " + run.error().text, std::nullopt};
  return {wsl::decode_wsl_output(run->out), run->end.code};
}

WslRun run_wsl_outcome(std::vector<std::string> args) {
  auto run = wsl::capture_process(wsl::wsl_process(args));
  // Past the time limit the program did start, so ran is true while answered is false.
  if (!run && run.error().kind == process::Failure::time_limit)
    return {unanswered_text(run.error(), args), std::nullopt, true, false};
  if (!run && run.error().kind == process::Failure::output_limit)
    return {core::limits::output_limit_error("wsl.exe"), kEndedCode, true};
  // Other failures leave answered at its default of true, so callers must look at ran or the code.
  if (!run) return {"wsl.exe: " + run.error().text, std::nullopt, false};
  std::string text = wsl::decode_wsl_output(run->out);
  const std::string err = wsl::decode_wsl_output(run->err);
  // Trimming only decides whether there is anything to add; the error text itself is appended
  // untrimmed.
  if (!core::trim(err).empty()) {
    text.push_back('\n');
    text += err;
  }
  return {std::move(text), run->end.code, true};
}

}  // namespace board::wsl_bootstrap
