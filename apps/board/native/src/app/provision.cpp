/*
 * Runs the bundled tool's setup with the operator's answers and returns its last non-blank output
 * line or an error text. decode_provision_options turns the command's arguments into options;
 * provision then finds the tool, picks a distribution on Windows, writes the answers file and
 * calls run_setup. The file must exist for the whole run, because the setup gets only its path.
 * AnswersFile ties removal to scope, so early returns and exceptions also delete it.
 */
#include "app/provision.hpp"

#include <chrono>
#include <cstdio>

#include "app/bundled_cli.hpp"
#include "app/provision_files.hpp"
#include "app/provision_output.hpp"
#include "core/file_writer.hpp"
#include "process/watched_run.hpp"
#include "shell/credential_files.hpp"
#include "core/path_text.hpp"
#include "wsl/wsl_process.hpp"
#include "wsl/wsl_settings.hpp"
#include "wsl/wsl_status.hpp"

namespace board::app {

namespace fs = std::filesystem;

namespace {

constexpr const char* kOptionsKey = "options";

// The reason a value is refused, or none.
std::optional<std::string> take_answers(const Json& value, ProvisionOptions& out) {
  if (!value.is_object()) return core::invalid_type(value, "a map");
  out.answers = value;
  return std::nullopt;
}

std::optional<std::string> take_flag(const Json& value, bool& out) {
  if (!value.is_boolean()) return core::invalid_type(value, "a boolean");
  out = value.get<bool>();
  return std::nullopt;
}

std::expected<ProvisionOptions, std::string> decode_options_value(const Json& value) {
  ProvisionOptions options;
  // The array form goes by position and may stop early: [{}, true] sets restart_services and
  // leaves keep_targets false. An empty array is refused because answers has no default here.
  if (value.is_array()) {
    if (value.empty()) return std::unexpected("invalid length 0, expected struct ProvisionOptions with 3 elements");
    if (value.size() > 3)
      return std::unexpected("invalid length " + std::to_string(value.size()) + ", expected fewer elements in array");
    if (auto bad = take_answers(value[0], options)) return std::unexpected(*bad);
    if (value.size() > 1)
      if (auto bad = take_flag(value[1], options.restart_services)) return std::unexpected(*bad);
    if (value.size() > 2)
      if (auto bad = take_flag(value[2], options.keep_targets)) return std::unexpected(*bad);
    return options;
  }
  if (!value.is_object()) return std::unexpected(core::invalid_type(value, "struct ProvisionOptions"));
  // Members are checked in key order; a missing `answers` is told last.
  for (const auto& [key, member] : value.items()) {
    // An unknown key leaves this empty and is ignored.
    std::optional<std::string> bad;
    if (key == "answers") bad = take_answers(member, options);
    else if (key == "restartServices") bad = take_flag(member, options.restart_services);
    else if (key == "keepTargets") bad = take_flag(member, options.keep_targets);
    if (bad) return std::unexpected(*bad);
  }
  if (!value.contains("answers")) return std::unexpected(std::string("missing field `answers`"));
  return options;
}

std::uint64_t nanoseconds_since_epoch() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  // A clock set before 1970 gives 0 and not a huge number from the unsigned cast.
  if (since.count() < 0) return 0;
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(since).count());
}

// The file's place, or the create error when there is no temporary folder.
std::expected<fs::path, std::string> answers_path() {
  const std::string name = "orlim-setup-answers-" + std::to_string(process::current_process_id()) + "-" +
                           std::to_string(nanoseconds_since_epoch()) + ".json";
  std::error_code ec;
  const fs::path temp = fs::temp_directory_path(ec);
  if (ec) return std::unexpected("could not create " + name + ": " + ec.message());
  return temp / name;
}

std::string exit_text(const process::Exit& end) { return process::exit_code_text(end, "without an exit code"); }

}  // namespace

std::expected<ProvisionOptions, std::string> decode_provision_options(const core::CommandArgs& args) {
  // Through the decoder: a bytes payload, or a member given twice anywhere
  // in `options`, is refused before the value is looked at.
  return args.decode<ProvisionOptions>(kOptionsKey, decode_options_value);
}

AnswersFile::~AnswersFile() {
  // A moved-from object has an empty path, so only the last owner removes the file.
  if (!path_.empty()) remove_setup_answers(path_);
}

std::expected<AnswersFile, std::string> write_setup_answers(const Json& answers) {
  auto place = answers_path();
  if (!place) return std::unexpected(place.error());
  const fs::path path = *place;
  std::string bytes;
  try {
    // dump throws on text that is not valid UTF-8. Encoding comes before the write, so such
    // answers leave no file behind.
    bytes = answers.dump();
  } catch (const Json::exception& e) {
    return std::unexpected(std::string("could not encode the setup answers: ") + e.what());
  }
  // For this user alone, and never in place of anything already of that name.
  auto written = core::write_file_atomically(path, bytes, {.private_to_user = true, .replace = false});
  if (!written) {
    const char* verb = written.error().at_create ? "could not create " : "could not write ";
    return std::unexpected(verb + core::path_text(path) + ": " + written.error().text);
  }
  return AnswersFile(path);
}

void remove_setup_answers(const fs::path& path) {
  std::error_code ec;
  fs::remove(path, ec);
  // A file that is already gone is the wanted result, so nothing is printed for it.
  if (!ec || is_missing_file_error(ec)) return;
  const std::string line =
      "board: could not remove the setup answers file " + core::path_text(path) + ": " + ec.message() + "\n";
  std::fputs(line.c_str(), stderr);
}

std::expected<std::string, std::string> setup_answers_arg(const std::optional<wsl::WslCliTarget>& target,
                                                          const fs::path& answers) {
  const std::string shown = core::path_text(answers);
  // path_text replaces bytes that are not UTF-8, so shown could name a different file than the one
  // written. Such a path is refused before it is passed on or translated.
  if (!core::path_is_unicode(answers))
    return std::unexpected("the setup answers file path (" + shown + ") is not valid Unicode");
  if (!target) return shown;
  auto translated = wsl::to_distro_path(target->distro, shown);
  if (!translated)
    return std::unexpected("could not translate the setup answers file for the \"" + target->distro +
                           "\" distro: " + translated.error());
  return *translated;
}

std::vector<std::string> setup_args(const std::string& answers_arg, bool restart_services, bool keep_targets) {
  // With the path /tmp/a.json and only restart_services set, the arguments are setup --answers
  // @/tmp/a.json --report-json --restart-services.
  std::vector<std::string> args = {"setup", "--answers", "@" + answers_arg, "--report-json"};
  if (restart_services) args.emplace_back("--restart-services");
  if (keep_targets) args.emplace_back("--keep-targets");
  return args;
}

std::expected<std::optional<std::string>, std::string> run_setup(core::AppHandle& app, const fs::path& tool,
                                                                 const std::optional<wsl::WslCliTarget>& target,
                                                                 const std::vector<std::string>& args) {
  process::Spec spec = setup_command(target, tool, args);
  // The setup gets no input, so a prompt cannot leave it waiting for an answer.
  spec.stdin_null = true;
  // A long run: ended after a stretch with no output, or at its ceiling.
  spec.time_limit = wsl::wsl_long_run_limit();
  const std::string shown = core::path_text(tool);
  auto run = process::start_watched_run(spec, kSetupOutputGrace, wsl::spawn_thread);
  if (!run) return std::unexpected("could not start " + shown + ": " + run.error());
  std::expected<std::optional<std::string>, std::string> last;
  {
    SetupLog log(app);
    // Both pipes are read to their end before the wait below, since a process blocked on a full
    // pipe would never exit. The callback lets the pump end the run when a stream goes over its
    // limit.
    last = pump_setup_pipes(log, (*run)->out(), (*run)->err(), [&] { (*run)->end_run(); }, shown);
  }
  // Waited for even when the pump failed, so the run is over before any error is returned.
  auto end = (*run)->wait();
  // The pump's error goes first: a run ended for too much output would otherwise be reported by
  // the exit that ending it caused.
  if (!last) return std::unexpected(last.error());
  if (!end) return std::unexpected("could not wait on " + shown + ": " + end.error());
  // Checked before the exit code, because the code of a run that was cut off says nothing about
  // the setup itself.
  if (end->limited != process::Limited::no)
    return std::unexpected("orlim setup " + wsl::limit_failure(*spec.time_limit, end->limited).text);
  if (end->code == 0) return *last;
  // This code gets its own text because the installation is done by then and only the restart
  // failed.
  if (end->code == 69) return std::unexpected(std::string("orlim setup restart failed after installation"));
  return std::unexpected("orlim setup exited " + exit_text(*end));
}

std::expected<std::optional<std::string>, std::string> provision(core::AppHandle& app,
                                                                 const ProvisionOptions& options) {
  auto tool = bundled_cli_path(app);
  if (!tool) return std::unexpected(tool.error());
  // Checked before the answers are written, so a missing tool never puts them on disk.
  if (!path_exists(*tool)) return std::unexpected("no bundled CLI at " + core::path_text(*tool));
  // Stays empty off Windows, and then the tool runs natively with the untranslated path.
  std::optional<wsl::WslCliTarget> target;
  if (wsl::wsl_settings()->is_windows) {
    auto found = wsl::cli_in_distro(*tool);
    if (!found) return std::unexpected(found.error());
    target = std::move(*found);
  }
  // Held in an optional so that the file can be removed at a chosen point below, while the
  // destructor still covers every earlier exit.
  std::optional<AnswersFile> answers;
  {
    auto written = write_setup_answers(options.answers);
    if (!written) return std::unexpected(written.error());
    answers.emplace(std::move(*written));
  }
  shell::guard_credential_file(app, answers->path());
  // The lambda gathers the failures of both steps in result, so that neither skips the clean-up
  // that follows.
  auto result = [&]() -> std::expected<std::optional<std::string>, std::string> {
    auto arg = setup_answers_arg(target, answers->path());
    if (!arg) return std::unexpected(arg.error());
    return run_setup(app, *tool, target, setup_args(*arg, options.restart_services, options.keep_targets));
  }();
  // The setup may have changed the distribution: the next status request
  // probes afresh. An internal fault skips this (the guard still removes
  // the file).
  wsl::forget_wsl_status();
  // Only now, with the run over, is the file no longer needed.
  answers.reset();
  return result;
}

}  // namespace board::app
