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
    {"orlim_root", orlim_root},
    {"orlim_platform", orlim_platform},
    {"orlim_use_binaries", orlim_use_binaries},
    {"orlim_daemon_port_override", orlim_daemon_port_override},
    {"orlim_has_bundled_cli", orlim_has_bundled_cli},
    {"orlim_wsl_probe", wsl::orlim_wsl_probe},
    {"orlim_wsl_record", wsl::orlim_wsl_record},
    {"orlim_wsl_save_record", wsl::orlim_wsl_save_record},
    {"orlim_telemetry_consent", nullptr, prepare_telemetry_consent, std::nullopt},
    {"orlim_open_url", nullptr, opener::prepare_open_url, "open task failed: {}"},
    {"orlim_open_path", nullptr, opener::prepare_open_path, "open task failed: {}"},
    {"orlim_wsl_bridge", nullptr, wsl::prepare_wsl_bridge, "the WSL bridge probe task failed: {}",
     wsl::wsl_bridge_task_failed},
    {"orlim_wsl_capabilities", nullptr, wsl::prepare_wsl_capabilities, std::nullopt},
    {"orlim_wsl_install_feature", nullptr, wsl::prepare_wsl_install_feature, "elevated install task failed: {}"},
    {"orlim_wsl_install_distro", nullptr, wsl::prepare_wsl_install_distro, "distro install task failed: {}"},
    {"orlim_wsl_configure_distro", nullptr, wsl::prepare_wsl_configure_distro,
     "distro configuration task failed: {}"},
    {"orlim_wsl_authorize_distro", nullptr, wsl::prepare_wsl_authorize_distro,
     "distro authorization task failed: {}"},
    {"orlim_wsl_revoke_sudo", nullptr, wsl::prepare_wsl_revoke_sudo, "sudo revocation task failed: {}"},
    {"orlim_bundled_cli_version", nullptr, prepare_bundled_cli_version, std::nullopt},
    {"orlim_setup_questions", nullptr, prepare_setup_questions, "setup questions task failed: {}"},
    {"orlim_provision", nullptr, prepare_provision, "provisioning task failed: {}"},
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
  app.runtime().spawn([&spec, call = std::move(call), &app]() mutable {
    const CommandArgs args(call);
    // The router's guard does not reach this worker: a check that throws answers here.
    Prepared prepared = Reply(nullptr);
    try {
      prepared = spec.prepare(args, app);
    } catch (const std::exception& e) {
      call.reply.fail(call.command + " failed: " + e.what());
      return;
    }
    if (auto* early = std::get_if<Reply>(&prepared)) {
      call.reply.send(std::move(*early));
      return;
    }
    auto job = std::get<BlockingJob>(std::move(prepared));
    // A job no thread could be started for fails to join like one that failed.
    app.runtime().spawn_blocking<Reply>(
        std::move(job), [&spec, reply = call.reply](std::expected<Reply, shell::JoinError> joined) {
          reply.send(joined ? std::move(*joined) : join_failure_answer(spec, joined.error().description));
        });
  });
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
