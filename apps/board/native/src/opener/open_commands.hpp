#pragma once
#include "lib/command.hpp"

namespace board::opener {

lib::Prepared prepare_open_url(const lib::CommandArgs& args, shell::AppHandle& app);
lib::Prepared prepare_open_path(const lib::CommandArgs& args, shell::AppHandle& app);

}  // namespace board::opener
