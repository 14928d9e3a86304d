#include "app/wsl_commands.hpp"

#include <functional>

#include "app/dispatcher.hpp"
#include "shell/runtime.hpp"
#include "core/path_text.hpp"
#include "wsl/wsl_bridge.hpp"
#include "wsl/wsl_settings.hpp"
#include "wsl/wsl_status.hpp"
#include "wsl/bootstrap_record.hpp"
#include "wsl_bootstrap/capabilities.hpp"
#include "wsl_bootstrap/distro_setup.hpp"
#include "wsl_bootstrap/feature_install.hpp"
#include "wsl_bootstrap/install_probe.hpp"

namespace board::wsl {

using lib::Prepared;
using lib::Reply;

namespace {

using Outcome = std::expected<void, std::string>;

Reply as_reply(const Outcome& outcome) {
  if (!outcome) return std::unexpected(outcome.error());
  return nullptr;
}

std::string not_usable_distro(const std::string& name) { return "\"" + name + "\" is not a usable WSL distro name"; }
std::string not_usable_user(const std::string& name) { return "\"" + name + "\" is not a usable UNIX user name"; }

// The table's "… task failed: {}" text of a command.
std::string join_failure_text(const std::string& command, const std::string& description) {
  const lib::CommandSpec* spec = lib::find_command(command);
  std::string text = spec && spec->join_failure ? std::string(*spec->join_failure) : command + " task failed: {}";
  if (auto at = text.find("{}"); at != std::string::npos) text.replace(at, 2, description);
  return text;
}

// The blocking work of a command that changes the distribution: the kept WSL
// status is forgotten once the work has ended, whatever its outcome, a work
// that failed fatally included (that one answers in the command's words).
lib::BlockingJob resetting_job(std::string command, std::function<Outcome()> body) {
  return [command = std::move(command), body = std::move(body)]() -> Reply {
    std::function<Reply()> work = [&] {
      wsl_job_start();
      return as_reply(body());
    };
    auto joined = shell::Runtime::run_guarded<Reply>(work);
    reset_wsl_bridge();
    if (!joined) return std::unexpected(join_failure_text(command, joined.error().description));
    return std::move(*joined);
  };
}

}  // namespace

Prepared prepare_wsl_probe(const lib::CommandArgs&, shell::AppHandle&) {
  // Three wsl.exe runs, each within the answer time, never on the window's thread.
  return lib::BlockingJob([]() -> Reply { return shell::ordered_reply(probe_wsl_install()); });
}

Reply orlim_wsl_record(const lib::CommandArgs&, shell::AppHandle&) {
  auto record = read_bootstrap_record();
  if (!record) return nullptr;
  return shell::ordered_reply(OrderedJson::parse(bootstrap_record_text(*record)));
}

Reply orlim_wsl_save_record(const lib::CommandArgs& args, shell::AppHandle&) {
  auto record = args.decode<BootstrapRecord>("record", bootstrap_record_from_json);
  if (!record) return std::unexpected(record.error());
  return as_reply(save_bootstrap_record(*record));
}

Prepared prepare_wsl_bridge(const lib::CommandArgs&, shell::AppHandle& app) {
  return lib::BlockingJob([app = &app]() -> Reply {
    wsl_job_start();
    bridge_wsl_home(*app);
    return shell::ordered_reply(wsl_bridge_record_ordered(probe_wsl_bridge()));
  });
}

Reply wsl_bridge_task_failed(const std::string& reason) {
  // Not kept: the next call probes again.
  return shell::ordered_reply(wsl_bridge_record_ordered(WslUnavailable{reason}));
}

Prepared prepare_wsl_capabilities(const lib::CommandArgs& args, shell::AppHandle&) {
  auto distro = args.string("distro");
  if (!distro) return Reply(std::unexpected(distro.error()));
  if (!is_usable_distro_name(*distro)) return Reply(nullptr);
  return lib::BlockingJob([distro = *distro]() -> Reply {
    wsl_job_start();
    auto caps = probe_distro_capabilities(distro);
    if (!caps) return nullptr;
    return shell::ordered_reply(capabilities_ordered(*caps));
  });
}

Prepared prepare_wsl_install_feature(const lib::CommandArgs&, shell::AppHandle& app) {
  auto dir = app_config_dir();
  if (!dir) return Reply(std::unexpected("no config directory to record into"));
  std::error_code ec;
  std::filesystem::create_directories(*dir, ec);
  if (ec) return Reply(std::unexpected("could not create " + path_text(*dir) + ": " + ec.message()));
  return lib::BlockingJob([app = &app, log = *dir / "wsl-install.log"]() -> Reply {
    wsl_job_start();
    return as_reply(install_wsl_feature_elevated(*app, log));
  });
}

Prepared prepare_wsl_install_distro(const lib::CommandArgs& args, shell::AppHandle& app) {
  auto distro = args.string("distro");
  if (!distro) return Reply(std::unexpected(distro.error()));
  if (!is_usable_distro_name(*distro)) return Reply(std::unexpected(not_usable_distro(*distro)));
  return resetting_job(args.command(), [app = &app, distro = *distro] { return install_distro(*app, distro); });
}

Prepared prepare_wsl_configure_distro(const lib::CommandArgs& args, shell::AppHandle& app) {
  auto distro = args.string("distro");
  if (!distro) return Reply(std::unexpected(distro.error()));
  auto user = args.string("user");
  if (!user) return Reply(std::unexpected(user.error()));
  if (!is_usable_distro_name(*distro)) return Reply(std::unexpected(not_usable_distro(*distro)));
  if (!is_usable_distro_name(*user)) return Reply(std::unexpected(not_usable_user(*user)));
  return resetting_job(args.command(), [app = &app, distro = *distro, user = *user] {
    return configure_distro(*app, distro, user);
  });
}

Prepared prepare_wsl_authorize_distro(const lib::CommandArgs& args, shell::AppHandle& app) {
  auto distro = args.string("distro");
  if (!distro) return Reply(std::unexpected(distro.error()));
  auto user = args.string("user");
  if (!user) return Reply(std::unexpected(user.error()));
  auto grant_sudo = args.boolean("grantSudo");
  if (!grant_sudo) return Reply(std::unexpected(grant_sudo.error()));
  auto enable_systemd = args.boolean("enableSystemd");
  if (!enable_systemd) return Reply(std::unexpected(enable_systemd.error()));
  if (!is_usable_distro_name(*distro)) return Reply(std::unexpected(not_usable_distro(*distro)));
  if (*grant_sudo && !is_usable_distro_name(*user)) return Reply(std::unexpected(not_usable_user(*user)));
  if (!*grant_sudo && !*enable_systemd)
    return Reply(std::unexpected("nothing to authorize: neither the sudo grant nor systemd was asked for"));
  return resetting_job(args.command(), [app = &app, distro = *distro, user = *user, grant = *grant_sudo,
                                        systemd = *enable_systemd] {
    return authorize_distro(*app, distro, user, grant, systemd);
  });
}

Prepared prepare_wsl_revoke_sudo(const lib::CommandArgs& args, shell::AppHandle& app) {
  auto distro = args.string("distro");
  if (!distro) return Reply(std::unexpected(distro.error()));
  if (!is_usable_distro_name(*distro)) return Reply(std::unexpected(not_usable_distro(*distro)));
  return resetting_job(args.command(), [app = &app, distro = *distro] { return revoke_sudo(*app, distro); });
}

}  // namespace board::wsl
