/*
 * Connects the interface's commands to the bundled tool. The presence check answers directly,
 * while version, questions and provisioning return jobs that do the slow work when run. The jobs
 * hold a pointer to the app handle, which must outlive them.
 */
#include "app/cli_commands.hpp"

#include "app/bundled_cli.hpp"
#include "app/bundled_cli_queries.hpp"
#include "app/provision.hpp"
#include "shell/run_claim.hpp"

namespace board::app {

shell::Reply orlim_has_bundled_cli(const core::CommandArgs&, core::AppHandle& app) {
  auto dir = bundled_cli_resource_dir(app);
  // An unresolved resource folder is reported as false, not as an error.
  return dir && has_bundled_cli(*dir);
}

shell::Prepared prepare_bundled_cli_version(const core::CommandArgs&, core::AppHandle& app) {
  return shell::BlockingJob([app = &app]() -> shell::Reply {
    auto version = query_bundled_cli_version(*app);
    // No version becomes JSON null, so the caller sees a value and not a failure.
    return version ? Json(*version) : Json(nullptr);
  });
}

shell::Prepared prepare_setup_questions(const core::CommandArgs&, core::AppHandle& app) {
  return shell::BlockingJob([app = &app]() -> shell::Reply {
    auto questions = query_setup_questions(*app);
    if (!questions) return std::unexpected(questions.error());
    return Json(*questions);
  });
}

shell::Prepared prepare_provision(const core::CommandArgs& args, core::AppHandle& app) {
  // Options are decoded before the claim is taken, so bad arguments cannot leave it held.
  auto options = decode_provision_options(args);
  if (!options) return shell::Reply(std::unexpected(options.error()));
  // One setup at a time: a page loaded again mid-setup cannot start a second.
  auto claim = shell::claim_run(args.command(), "provisioning is already running");
  if (!claim) return shell::Reply(std::unexpected(claim.error()));
  return shell::BlockingJob([app = &app, options = std::move(*options), claim = *claim]() -> shell::Reply {
    auto line = provision(*app, options);
    // Released before the result is looked at, so a returned error frees the claim too.
    claim->release();
    if (!line) return std::unexpected(line.error());
    return *line ? Json(**line) : Json(nullptr);
  });
}

}  // namespace board::app
