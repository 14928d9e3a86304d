#pragma once
// The command-line tool that ships with the board.
#include "shell/command.hpp"

namespace board::app {

shell::Reply orlim_has_bundled_cli(const core::CommandArgs& args, core::AppHandle& app);
shell::Prepared prepare_bundled_cli_version(const core::CommandArgs& args, core::AppHandle& app);
shell::Prepared prepare_setup_questions(const core::CommandArgs& args, core::AppHandle& app);
shell::Prepared prepare_provision(const core::CommandArgs& args, core::AppHandle& app);

}  // namespace board::app
