/*
 * Gives fixed replies about the bundled CLI (false, and null for its version) and answers the
 * setup commands as not available yet.
 */
#include "lib/cli_commands.hpp"

namespace board::lib {

Reply orlim_has_bundled_cli(const CommandArgs&, shell::AppHandle&) { return false; }
Prepared prepare_bundled_cli_version(const CommandArgs&, shell::AppHandle&) { return Reply(nullptr); }
Prepared prepare_setup_questions(const CommandArgs& args, shell::AppHandle&) {
  return not_available_yet(args.command());
}
Prepared prepare_provision(const CommandArgs& args, shell::AppHandle&) {
  // A missing `options` is reported as an argument error ahead of the not-available reply.
  auto options = args.value("options");
  if (!options) return Reply(std::unexpected(options.error()));
  return not_available_yet(args.command());
}

}  // namespace board::lib
