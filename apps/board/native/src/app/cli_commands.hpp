#pragma once
// The command-line tool that ships with the board.
#include "shell/command.hpp"

namespace board::lib {

Reply orlim_has_bundled_cli(const CommandArgs& args, shell::AppHandle& app);
Prepared prepare_bundled_cli_version(const CommandArgs& args, shell::AppHandle& app);
Prepared prepare_setup_questions(const CommandArgs& args, shell::AppHandle& app);
Prepared prepare_provision(const CommandArgs& args, shell::AppHandle& app);

}  // namespace board::lib
