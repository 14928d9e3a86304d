#include "wsl_bootstrap/wsl_checks.hpp"

#include "core/input_limits.hpp"
#include "core/text.hpp"
#include "wsl/output_decoding.hpp"

namespace board::wsl_bootstrap {

namespace {

// A run ended for printing too much or for running too long had started: it
// answers the code the board ended it with (TerminateProcess's 1 on Windows)
// and why it was ended.
constexpr std::int32_t kEndedCode = 1;

std::optional<std::string> ended_text(const process::Failure& failure, const wsl::ArgList& args) {
  if (failure.kind == process::Failure::output_limit) return core::limits::output_limit_error("wsl.exe");
  if (failure.kind == process::Failure::time_limit) return wsl::wsl_display_text(args) + " " + failure.text;
  return std::nullopt;
}

}  // namespace

WslCheck run_wsl_check(wsl::ArgList args) {
  auto run = wsl::capture_process(wsl::wsl_process(args));
  if (!run)
    if (auto ended = ended_text(run.error(), args)) return {std::move(*ended), kEndedCode};
  if (!run) return {"wsl.exe: " + run.error().text, std::nullopt};
  return {wsl::decode_wsl_output(run->out), run->end.code};
}

WslRun run_wsl_outcome(std::vector<std::string> args) {
  auto run = wsl::capture_process(wsl::wsl_process(args));
  if (!run)
    if (auto ended = ended_text(run.error(), args)) return {std::move(*ended), kEndedCode, true};
  if (!run) return {"wsl.exe: " + run.error().text, std::nullopt, false};
  std::string text = wsl::decode_wsl_output(run->out);
  const std::string err = wsl::decode_wsl_output(run->err);
  if (!core::trim(err).empty()) {
    text.push_back('\n');
    text += err;
  }
  return {std::move(text), run->end.code, true};
}

}  // namespace board::wsl_bootstrap
