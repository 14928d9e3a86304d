#pragma once
// orlim_open_url and orlim_open_path: open a link or a file with the
// operating system's default handler.
#include "shell/command.hpp"

namespace board::opener {

shell::Prepared prepare_open_url(const core::CommandArgs& args, core::AppHandle& app);
shell::Prepared prepare_open_path(const core::CommandArgs& args, core::AppHandle& app);

}  // namespace board::opener
