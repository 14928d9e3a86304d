#pragma once
// orlim_open_url and orlim_open_path: open a link or a file with the
// operating system's default handler.
#include "shell/command.hpp"

namespace board::opener {

lib::Prepared prepare_open_url(const lib::CommandArgs& args, shell::AppHandle& app);
lib::Prepared prepare_open_path(const lib::CommandArgs& args, shell::AppHandle& app);

}  // namespace board::opener
