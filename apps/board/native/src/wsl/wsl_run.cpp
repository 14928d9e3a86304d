/*
 * Builds wsl.exe command lines, runs them and screens what comes back. An argument list from
 * wsl_exec_args passes through wsl_process into run_wsl_capture, which returns the decoded output
 * or turns the failure into one of four messages. The last two functions then judge whether
 * printed text counts as a path or a name.
 */
#include "wsl/wsl_run.hpp"

#include "wsl/wsl_settings.hpp"
#include "core/text.hpp"

namespace board::wsl {

namespace {
bool ascii_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }
}  // namespace

std::string wsl_display_text(const ArgList& args) {
  std::string text = "wsl.exe";
  for (const auto& a : args) {
    text.push_back(' ');
    text += a;
  }
  return text;
}

ArgList wsl_exec_args(std::string_view distro, std::string_view program, const std::vector<std::string>& args) {
  ArgList out{"-d", std::string(distro), "-e", std::string(program)};
  out.insert(out.end(), args.begin(), args.end());
  return out;
}

process::Spec wsl_process(ArgList args) {
  return process::Spec{wsl_settings()->wsl_program, std::move(args)};
}

std::expected<std::string, CaptureError> run_wsl_capture(const ArgList& args) {
  auto run = capture_process(wsl_process(args));
  // Ended for printing too much: said as such, not as a failed start.
  if (!run && run.error().kind == process::Failure::output_limit) return std::unexpected(CaptureError{run.error().text});
  // Only this branch sets `unanswered`, which later keeps the bridge probe from caching the
  // result.
  if (!run && run.error().kind == process::Failure::time_limit)
    return std::unexpected(CaptureError{wsl_display_text(args) + " " + run.error().text, true});
  if (!run) return std::unexpected(CaptureError{"could not run wsl.exe: " + run.error().text});
  if (run->end.code != 0)
    return std::unexpected(CaptureError{"wsl.exe exited " + process::exit_code_text(run->end, "a signal") + ": " +
                                        std::string(core::trim(core::lossy_utf8(run->err)))});
  return core::lossy_utf8(run->out);
}

std::optional<std::string> first_output_line(std::string_view text) {
  const std::string_view line = core::first_non_blank_line(text);
  // Only the first non-blank line is judged: a greeting printed ahead of the path gives nothing,
  // even if a path follows it.
  if (!line.starts_with('/')) return std::nullopt;
  return std::string(line);
}

bool is_usable_distro_name(std::string_view name) {
  // A leading "-" is refused, so wsl.exe cannot take the name for an option.
  if (name.empty() || !ascii_alnum(name.front())) return false;
  for (char c : name.substr(1))
    if (!ascii_alnum(c) && c != '-' && c != '.' && c != '_') return false;
  return true;
}

}  // namespace board::wsl
