/*
 * Runs the tool with fixed arguments and hands back its trimmed standard output. Both queries take
 * the same steps: find the program, make sure it exists, build the command, run it to its end. The
 * version query drops the reason for a failure, while the questions query turns it into error
 * text.
 */
#include "app/bundled_cli_queries.hpp"

#include "app/bundled_cli.hpp"
#include "core/input_limits.hpp"
#include "core/path_text.hpp"
#include "wsl/wsl_process.hpp"
#include "core/text.hpp"

namespace board::app {

namespace {

std::string decoded(std::string_view bytes) { return std::string(core::trim(core::lossy_utf8(bytes))); }

}  // namespace

std::optional<std::string> query_bundled_cli_version(const core::AppHandle& app) {
  auto tool = bundled_cli_path(app);
  if (!tool || !path_exists(*tool)) return std::nullopt;
  auto command = setup_command_for_distro(*tool, {"version", "--json"});
  if (!command) return std::nullopt;
  // The native command already has this set; setting it here covers the WSL form too.
  command->stdin_null = true;
  auto run = wsl::capture_process(*command);
  if (!run || run->end.code != 0) return std::nullopt;
  return decoded(run->out);
}

std::expected<std::string, std::string> query_setup_questions(const core::AppHandle& app) {
  auto tool = bundled_cli_path(app);
  if (!tool) return std::unexpected(tool.error());
  if (!path_exists(*tool)) return std::unexpected("no bundled CLI at " + core::path_text(*tool));
  auto command = setup_command_for_distro(*tool, {"setup", "--questions", "--json"});
  if (!command) return std::unexpected(command.error());
  command->stdin_null = true;
  auto run = wsl::capture_process(*command);
  // These two limits concern a run that did start, so they must be tested before the general
  // "could not start" message.
  if (!run && run.error().kind == process::Failure::output_limit)
    return std::unexpected(core::limits::output_limit_error(core::path_text(*tool)));
  if (!run && run.error().kind == process::Failure::time_limit)
    return std::unexpected("orlim setup --questions " + run.error().text);
  if (!run) return std::unexpected("could not start " + core::path_text(*tool) + ": " + run.error().text);
  if (run->end.code == 0) return decoded(run->out);
  return std::unexpected("orlim setup --questions failed (exit " + process::exit_code_text(run->end, "unknown") +
                         "): " + decoded(run->err));
}

}  // namespace board::app
