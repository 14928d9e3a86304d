#include "wsl_bootstrap/wsl_checks.hpp"

#include "core/text.hpp"
#include "wsl/output_decoding.hpp"

namespace board::wsl {

WslCheck run_wsl_check(ArgList args) {
  auto run = capture_process(wsl_process(std::move(args)));
  if (!run) return {"wsl.exe: " + run.error().text, std::nullopt};
  return {decode_wsl_output(run->out), run->end.code};
}

WslRun run_wsl_outcome(std::vector<std::string> args) {
  auto run = capture_process(wsl_process(std::move(args)));
  if (!run) return {"wsl.exe: " + run.error().text, std::nullopt, false};
  std::string text = decode_wsl_output(run->out);
  const std::string err = decode_wsl_output(run->err);
  if (!trim(err).empty()) {
    text.push_back('\n');
    text += err;
  }
  return {std::move(text), run->end.code, true};
}

}  // namespace board::wsl
