/*
 * Maps a command name to its table entry and answers the call directly or through a worker.
 * invoke_handler looks the name up; an inline entry's result goes straight to the reply channel,
 * while run_task hands a worker entry's prepare step to answer_on_worker, with a second callback
 * that turns a failed task into a reply. The table is constant and has static storage, so pointers
 * and references to its entries stay valid while tasks run.
 */
#include "app/dispatcher.hpp"

#include <algorithm>

#include "app/cli_commands.hpp"
#include "app/home_commands.hpp"
#include "app/inline_commands.hpp"
#include "opener/open_commands.hpp"
#include "shell/runtime.hpp"
#include "app/wsl_commands.hpp"

namespace board::app {

namespace {

// The text after a worker's prepare function is its answer when the task itself breaks down;
// nullopt makes that answer null instead of an error. The bridge entry also names a function that
// builds its own reply from the filled text.
constexpr shell::CommandSpec kCommands[] = {
    shell::CommandSpec::inline_("orlim_root", orlim_root),
    shell::CommandSpec::inline_("orlim_platform", orlim_platform),
    shell::CommandSpec::inline_("orlim_use_binaries", orlim_use_binaries),
    shell::CommandSpec::inline_("orlim_has_bundled_cli", orlim_has_bundled_cli),
    shell::CommandSpec::inline_("orlim_wsl_record", app::orlim_wsl_record),
    shell::CommandSpec::worker("orlim_daemon_port_override", prepare_daemon_port_override, std::nullopt),
    shell::CommandSpec::worker("orlim_telemetry_consent", prepare_telemetry_consent, std::nullopt),
    shell::CommandSpec::worker("orlim_open_url", opener::prepare_open_url, "open task failed: {}"),
    shell::CommandSpec::worker("orlim_open_path", opener::prepare_open_path, "open task failed: {}"),
    shell::CommandSpec::worker("orlim_wsl_save_record", app::prepare_wsl_save_record,
                        "could not save the bootstrap record: {}"),
    shell::CommandSpec::worker("orlim_wsl_probe", app::prepare_wsl_probe, std::nullopt),
    shell::CommandSpec::worker("orlim_wsl_bridge", app::prepare_wsl_bridge, "the WSL bridge probe task failed: {}",
                        app::wsl_bridge_task_failed),
    shell::CommandSpec::worker("orlim_wsl_capabilities", app::prepare_wsl_capabilities, std::nullopt),
    shell::CommandSpec::worker("orlim_wsl_install_feature", app::prepare_wsl_install_feature,
                        "elevated install task failed: {}"),
    shell::CommandSpec::worker("orlim_wsl_install_distro", app::prepare_wsl_install_distro, "distro install task failed: {}"),
    shell::CommandSpec::worker("orlim_wsl_configure_distro", app::prepare_wsl_configure_distro,
                        "distro configuration task failed: {}"),
    shell::CommandSpec::worker("orlim_wsl_authorize_distro", app::prepare_wsl_authorize_distro,
                        "distro authorization task failed: {}"),
    shell::CommandSpec::worker("orlim_wsl_revoke_sudo", app::prepare_wsl_revoke_sudo, "sudo revocation task failed: {}"),
    shell::CommandSpec::worker("orlim_bundled_cli_version", prepare_bundled_cli_version, std::nullopt),
    shell::CommandSpec::worker("orlim_setup_questions", prepare_setup_questions, "setup questions task failed: {}"),
    shell::CommandSpec::worker("orlim_provision", prepare_provision, "provisioning task failed: {}"),
};

// Replaces the first {} only and does not scan the inserted value, so braces inside an error
// description stay as they are. A pattern without {} comes back unchanged.
std::string fill(std::string_view pattern, std::string_view value) {
  std::string out(pattern);
  if (auto at = out.find("{}"); at != std::string::npos) out.replace(at, 2, value);
  return out;
}

shell::Reply join_failure_answer(const shell::CommandSpec& spec, const std::string& description) {
  // Three outcomes: no pattern gives a null reply, a pattern with a reply function gives whatever
  // that function builds, and a pattern alone gives an error. For orlim_open_url and the
  // description "x" the error is "open task failed: x".
  if (!spec.join_failure) return nullptr;
  std::string text = fill(*spec.join_failure, description);
  if (spec.join_failure_reply) return spec.join_failure_reply(text);
  return std::unexpected(std::move(text));
}

}  // namespace

std::span<const shell::CommandSpec> command_table() { return kCommands; }

const shell::CommandSpec* find_command(std::string_view name) {
  auto it = std::find_if(std::begin(kCommands), std::end(kCommands),
                         [&](const shell::CommandSpec& c) { return c.name == name; });
  return it == std::end(kCommands) ? nullptr : &*it;
}

void run_task(const shell::CommandSpec& spec, core::Invocation call, core::AppHandle& app) {
  // Both are copied out first because call is moved into the prepare callback below. That callback
  // owns the invocation, but it holds spec and app by reference, so both must outlive the task.
  core::ReplyChannel reply = call.reply;
  std::string command = call.command;
  shell::answer_on_worker(
      app.runtime(), std::move(reply), std::move(command),
      [&spec, call = std::move(call), &app] { return spec.prepare(core::CommandArgs(call), app); },
      [&spec](const shell::JoinError& error) { return join_failure_answer(spec, error.description); });
}

bool invoke_handler(core::Invocation& call, core::AppHandle& app) {
  const shell::CommandSpec* spec = find_command(call.command);
  if (!spec) return false;
  if (spec->inline_fn) {
    const core::CommandArgs args(call);
    call.reply.send(spec->inline_fn(args, app));
  } else {
    // The invocation is moved away here, so call must not be used after this line.
    run_task(*spec, std::move(call), app);
  }
  return true;
}

}  // namespace board::app
