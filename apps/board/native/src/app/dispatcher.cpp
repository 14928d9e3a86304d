#include "app/dispatcher.hpp"

#include <algorithm>

#include "app/cli_commands.hpp"
#include "app/home_commands.hpp"
#include "app/inline_commands.hpp"
#include "opener/open_commands.hpp"
#include "shell/runtime.hpp"
#include "app/wsl_commands.hpp"

namespace board::lib {

namespace {

constexpr CommandSpec kCommands[] = {
    CommandSpec::inline_("orlim_root", orlim_root),
    CommandSpec::inline_("orlim_platform", orlim_platform),
    CommandSpec::inline_("orlim_use_binaries", orlim_use_binaries),
    CommandSpec::inline_("orlim_has_bundled_cli", orlim_has_bundled_cli),
    CommandSpec::inline_("orlim_wsl_record", wsl::orlim_wsl_record),
    CommandSpec::inline_("orlim_wsl_save_record", wsl::orlim_wsl_save_record),
    CommandSpec::worker("orlim_daemon_port_override", prepare_daemon_port_override, std::nullopt),
    CommandSpec::worker("orlim_telemetry_consent", prepare_telemetry_consent, std::nullopt),
    CommandSpec::worker("orlim_open_url", opener::prepare_open_url, "open task failed: {}"),
    CommandSpec::worker("orlim_open_path", opener::prepare_open_path, "open task failed: {}"),
    CommandSpec::worker("orlim_wsl_probe", wsl::prepare_wsl_probe, std::nullopt),
    CommandSpec::worker("orlim_wsl_bridge", wsl::prepare_wsl_bridge, "the WSL bridge probe task failed: {}",
                        wsl::wsl_bridge_task_failed),
    CommandSpec::worker("orlim_wsl_capabilities", wsl::prepare_wsl_capabilities, std::nullopt),
    CommandSpec::worker("orlim_wsl_install_feature", wsl::prepare_wsl_install_feature,
                        "elevated install task failed: {}"),
    CommandSpec::worker("orlim_wsl_install_distro", wsl::prepare_wsl_install_distro, "distro install task failed: {}"),
    CommandSpec::worker("orlim_wsl_configure_distro", wsl::prepare_wsl_configure_distro,
                        "distro configuration task failed: {}"),
    CommandSpec::worker("orlim_wsl_authorize_distro", wsl::prepare_wsl_authorize_distro,
                        "distro authorization task failed: {}"),
    CommandSpec::worker("orlim_wsl_revoke_sudo", wsl::prepare_wsl_revoke_sudo, "sudo revocation task failed: {}"),
    CommandSpec::worker("orlim_bundled_cli_version", prepare_bundled_cli_version, std::nullopt),
    CommandSpec::worker("orlim_setup_questions", prepare_setup_questions, "setup questions task failed: {}"),
    CommandSpec::worker("orlim_provision", prepare_provision, "provisioning task failed: {}"),
};

std::string fill(std::string_view pattern, std::string_view value) {
  std::string out(pattern);
  if (auto at = out.find("{}"); at != std::string::npos) out.replace(at, 2, value);
  return out;
}

Reply join_failure_answer(const CommandSpec& spec, const std::string& description) {
  if (!spec.join_failure) return nullptr;
  std::string text = fill(*spec.join_failure, description);
  if (spec.join_failure_reply) return spec.join_failure_reply(text);
  return std::unexpected(std::move(text));
}

}  // namespace

std::span<const CommandSpec> command_table() { return kCommands; }

const CommandSpec* find_command(std::string_view name) {
  auto it = std::find_if(std::begin(kCommands), std::end(kCommands),
                         [&](const CommandSpec& c) { return c.name == name; });
  return it == std::end(kCommands) ? nullptr : &*it;
}

void run_task(const CommandSpec& spec, shell::Invocation call, shell::AppHandle& app) {
  shell::ReplyChannel reply = call.reply;
  std::string command = call.command;
  shell::answer_on_worker(
      app.runtime(), std::move(reply), std::move(command),
      [&spec, call = std::move(call), &app] { return spec.prepare(CommandArgs(call), app); },
      [&spec](const shell::JoinError& error) { return join_failure_answer(spec, error.description); });
}

bool invoke_handler(shell::Invocation& call, shell::AppHandle& app) {
  const CommandSpec* spec = find_command(call.command);
  if (!spec) return false;
  if (spec->inline_fn) {
    const CommandArgs args(call);
    call.reply.send(spec->inline_fn(args, app));
  } else {
    run_task(*spec, std::move(call), app);
  }
  return true;
}

}  // namespace board::lib
