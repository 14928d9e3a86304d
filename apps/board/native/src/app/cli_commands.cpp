#include "app/cli_commands.hpp"

#include "app/bundled_cli.hpp"
#include "app/bundled_cli_queries.hpp"
#include "app/provision.hpp"

namespace board::lib {

Reply orlim_has_bundled_cli(const CommandArgs&, shell::AppHandle& app) {
  auto dir = bundled_cli_resource_dir(app);
  return dir && has_bundled_cli(*dir);
}

Prepared prepare_bundled_cli_version(const CommandArgs&, shell::AppHandle& app) {
  return BlockingJob([app = &app]() -> Reply {
    auto version = query_bundled_cli_version(*app);
    return version ? Json(*version) : Json(nullptr);
  });
}

Prepared prepare_setup_questions(const CommandArgs&, shell::AppHandle& app) {
  return BlockingJob([app = &app]() -> Reply {
    auto questions = query_setup_questions(*app);
    if (!questions) return std::unexpected(questions.error());
    return Json(*questions);
  });
}

Prepared prepare_provision(const CommandArgs& args, shell::AppHandle& app) {
  auto options = decode_provision_options(args);
  if (!options) return Reply(std::unexpected(options.error()));
  return BlockingJob([app = &app, options = std::move(*options)]() -> Reply {
    auto line = provision(*app, options);
    if (!line) return std::unexpected(line.error());
    return *line ? Json(**line) : Json(nullptr);
  });
}

}  // namespace board::lib
