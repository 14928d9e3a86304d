/*
 * Answers the page's WSL commands. Each handler decodes and checks its arguments on the calling
 * thread and answers a refusal at once; work that may block is returned as a job instead. A job
 * keeps its own copies of the decoded values and a plain pointer to the app handle, which
 * therefore has to outlive it. The commands that change a distribution share one wrapper that
 * admits one run per command, turns a fatal failure into an error reply and drops the kept WSL
 * status afterwards. The feature install takes its claim itself, because its launcher may outlast
 * the job.
 */
#include "app/wsl_commands.hpp"

#include <functional>

#include "app/dispatcher.hpp"
#include "shell/run_claim.hpp"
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

namespace board::app {

using shell::Prepared;
using shell::Reply;

namespace {

using Outcome = std::expected<void, std::string>;

// Success has no value to carry, so the page receives null; a failure passes its text on
// unchanged.
Reply as_reply(const Outcome& outcome) {
  if (!outcome) return std::unexpected(outcome.error());
  return nullptr;
}

std::string not_usable_distro(const std::string& name) { return "\"" + name + "\" is not a usable WSL distro name"; }
std::string not_usable_user(const std::string& name) { return "\"" + name + "\" is not a usable UNIX user name"; }

// The table's "… task failed: {}" text of a command.
std::string join_failure_text(const std::string& command, const std::string& description) {
  const shell::CommandSpec* spec = app::find_command(command);
  // A command without a table entry, or whose entry has no such text, falls back to its own name:
  // "orlim_wsl_revoke_sudo" with the description "x" gives "orlim_wsl_revoke_sudo task failed: x".
  std::string text = spec && spec->join_failure ? std::string(*spec->join_failure) : command + " task failed: {}";
  // Only the first "{}" is filled in; a text without one is returned as it stands, and the
  // description is then lost.
  if (auto at = text.find("{}"); at != std::string::npos) text.replace(at, 2, description);
  return text;
}

// What a second start of a command that installs or changes the system
// answers while the first runs.
std::string_view busy_text(std::string_view command) {
  if (command == "orlim_wsl_install_feature") return "the WSL install is already running";
  if (command == "orlim_wsl_install_distro") return "a distro install is already running";
  if (command == "orlim_wsl_configure_distro") return "a distro configuration is already running";
  if (command == "orlim_wsl_authorize_distro") return "a distro authorization is already running";
  // Every name not matched above ends here, so another command that takes a claim needs its own
  // branch or it will answer with the revocation's text.
  return "a sudo revocation is already running";
}

using Claim = std::shared_ptr<shell::RunClaim>;

// The blocking work of a command that changes the distribution: the kept WSL
// status is forgotten once the work has ended, whatever its outcome, a work
// that failed fatally included (that one answers in the command's words);
// then the next start of the command may run.
Prepared resetting_job(const core::CommandArgs& args, std::function<Outcome()> body) {
  // The claim is taken while preparing, not inside the job, so a second start is refused even when
  // the first job has not begun to run.
  auto claim = shell::claim_run(args.command(), busy_text(args.command()));
  if (!claim) return Reply(std::unexpected(claim.error()));
  // The command name is copied because `args` is only a reference and the failure text is built
  // after this function has returned.
  return shell::BlockingJob([command = args.command(), body = std::move(body), claim = *claim]() -> Reply {
    std::function<Reply()> work = [&] {
      wsl::wsl_job_start();
      return as_reply(body());
    };
    // The work runs guarded so that a fatal failure comes back as a value and the two clean-up
    // calls below are still reached.
    auto joined = shell::Runtime::run_guarded<Reply>(work);
    // The status is dropped before the claim is released; the other way round, a new run of the
    // command could start while the old status was still kept.
    wsl::reset_wsl_bridge();
    claim->release();
    // Two layers of failure meet here: an empty `joined` means the work itself broke off, while an
    // error the body returned sits inside the Reply and is passed on below in its own words.
    if (!joined) return std::unexpected(join_failure_text(command, joined.error().description));
    return std::move(*joined);
  });
}

}  // namespace

Prepared prepare_wsl_probe(const core::CommandArgs&, core::AppHandle&) {
  // Three wsl.exe runs, each within the answer time, never on the window's thread.
  return shell::BlockingJob([]() -> Reply {
    auto probe = wsl_bootstrap::probe_wsl_install();
    if (!probe) return std::unexpected(probe.error());
    return core::ordered_reply(*probe);
  });
}

Reply orlim_wsl_record(const core::CommandArgs&, core::AppHandle&) {
  auto record = wsl::read_bootstrap_record();
  // Having no record is an ordinary answer, null, not an error.
  if (!record) return nullptr;
  return core::ordered_reply(OrderedJson::parse(wsl::bootstrap_record_text(*record)));
}

Prepared prepare_wsl_save_record(const core::CommandArgs& args, core::AppHandle&) {
  // Decoding happens before any job exists, so a malformed record is refused at once, with the
  // decoder's message wrapped in the "invalid args `record`" text.
  auto record = args.decode<wsl::BootstrapRecord>("record", wsl::bootstrap_record_from_json);
  if (!record) return Reply(std::unexpected(record.error()));
  // The write is flushed to disk: never on the window's thread.
  return shell::BlockingJob([record = std::move(*record)]() -> Reply { return as_reply(wsl::save_bootstrap_record(record)); });
}

Prepared prepare_wsl_bridge(const core::CommandArgs&, core::AppHandle& app) {
  return shell::BlockingJob([app = &app]() -> Reply {
    wsl::wsl_job_start();
    wsl::bridge_wsl_home(*app);
    // The probe comes after the bridging call, so the reply describes the state that call left
    // behind.
    return core::ordered_reply(wsl::wsl_bridge_record_ordered(wsl::probe_wsl_bridge()));
  });
}

Reply wsl_bridge_task_failed(const std::string& reason) {
  // Not kept: the next call probes again.
  return core::ordered_reply(wsl::wsl_bridge_record_ordered(wsl::WslUnavailable{reason}));
}

Prepared prepare_wsl_capabilities(const core::CommandArgs& args, core::AppHandle&) {
  auto distro = args.string("distro");
  if (!distro) return Reply(std::unexpected(distro.error()));
  // An unusable name answers null, just as a probe without a result does below, so the page cannot
  // tell the two apart. Only a missing or non-string `distro` is an error.
  if (!wsl::is_usable_distro_name(*distro)) return Reply(nullptr);
  return shell::BlockingJob([distro = *distro]() -> Reply {
    wsl::wsl_job_start();
    auto caps = wsl_bootstrap::probe_distro_capabilities(distro);
    if (!caps) return nullptr;
    return core::ordered_reply(wsl_bootstrap::capabilities_ordered(*caps));
  });
}

Prepared prepare_wsl_install_feature(const core::CommandArgs& args, core::AppHandle& app) {
  // The directory holds the launcher's log, so it is settled first: without it nothing is claimed
  // or started.
  auto dir = wsl::app_config_dir();
  if (!dir) return Reply(std::unexpected("no config directory to record into"));
  std::error_code ec;
  // A directory that already exists is not an error here; `ec` is set only when it could not be
  // made.
  std::filesystem::create_directories(*dir, ec);
  if (ec) return Reply(std::unexpected("could not create " + core::path_text(*dir) + ": " + ec.message()));
  // Claimed last, after every check that can return early, so a refusal above never leaves the
  // command marked as running.
  auto claim = shell::claim_run(args.command(), busy_text(args.command()));
  if (!claim) return Reply(std::unexpected(claim.error()));
  // Held until the launcher has ended, which may be after the answer: an
  // install given up on may still finish.
  return shell::BlockingJob([app = &app, log = *dir / "wsl-install.log", claim = *claim]() -> Reply {
    wsl::wsl_job_start();
    // The release is handed over as a callback holding its own share of the claim, which keeps the
    // claim alive after the job is gone. This is why the command does not use resetting_job, which
    // releases as soon as its work ends.
    return as_reply(wsl_bootstrap::install_wsl_feature_elevated(*app, log, [claim] { claim->release(); }));
  });
}

Prepared prepare_wsl_install_distro(const core::CommandArgs& args, core::AppHandle& app) {
  auto distro = args.string("distro");
  if (!distro) return Reply(std::unexpected(distro.error()));
  // Names are checked before resetting_job is called, so a refused name never takes the claim.
  if (!wsl::is_usable_distro_name(*distro)) return Reply(std::unexpected(not_usable_distro(*distro)));
  return resetting_job(args, [app = &app, distro = *distro] { return wsl_bootstrap::install_distro(*app, distro); });
}

Prepared prepare_wsl_configure_distro(const core::CommandArgs& args, core::AppHandle& app) {
  auto distro = args.string("distro");
  if (!distro) return Reply(std::unexpected(distro.error()));
  // Both keys are decoded before either name is judged: a missing `user` is reported even when the
  // distro name is unusable.
  auto user = args.string("user");
  if (!user) return Reply(std::unexpected(user.error()));
  if (!wsl::is_usable_distro_name(*distro)) return Reply(std::unexpected(not_usable_distro(*distro)));
  if (!wsl::is_usable_distro_name(*user)) return Reply(std::unexpected(not_usable_user(*user)));
  return resetting_job(args, [app = &app, distro = *distro, user = *user] {
    return wsl_bootstrap::configure_distro(*app, distro, user);
  });
}

Prepared prepare_wsl_authorize_distro(const core::CommandArgs& args, core::AppHandle& app) {
  auto distro = args.string("distro");
  if (!distro) return Reply(std::unexpected(distro.error()));
  auto user = args.string("user");
  if (!user) return Reply(std::unexpected(user.error()));
  // Both flags are required: leaving one out is an error, not a silent false.
  auto grant_sudo = args.boolean("grantSudo");
  if (!grant_sudo) return Reply(std::unexpected(grant_sudo.error()));
  auto enable_systemd = args.boolean("enableSystemd");
  if (!enable_systemd) return Reply(std::unexpected(enable_systemd.error()));
  if (!wsl::is_usable_distro_name(*distro)) return Reply(std::unexpected(not_usable_distro(*distro)));
  // The user name is checked only when the sudo grant is asked for. A call for systemd alone may
  // pass an unusable name, but the key must still be there and hold a string.
  if (*grant_sudo && !wsl::is_usable_distro_name(*user)) return Reply(std::unexpected(not_usable_user(*user)));
  // With both flags false the job would have nothing to do, so it is refused before a claim is
  // taken; either flag alone is enough to go on.
  if (!*grant_sudo && !*enable_systemd)
    return Reply(std::unexpected("nothing to authorize: neither the sudo grant nor systemd was asked for"));
  return resetting_job(args, [app = &app, distro = *distro, user = *user, grant = *grant_sudo,
                                        systemd = *enable_systemd] {
    return wsl_bootstrap::authorize_distro(*app, distro, user, grant, systemd);
  });
}

Prepared prepare_wsl_revoke_sudo(const core::CommandArgs& args, core::AppHandle& app) {
  auto distro = args.string("distro");
  if (!distro) return Reply(std::unexpected(distro.error()));
  if (!wsl::is_usable_distro_name(*distro)) return Reply(std::unexpected(not_usable_distro(*distro)));
  return resetting_job(args, [app = &app, distro = *distro] { return wsl_bootstrap::revoke_sudo(*app, distro); });
}

}  // namespace board::app
