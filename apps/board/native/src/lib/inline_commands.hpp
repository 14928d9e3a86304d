#pragma once
#include <filesystem>
#include <string>

#include "lib/command.hpp"

namespace board::lib {

Reply orlim_root(const CommandArgs& args, shell::AppHandle& app);
Reply orlim_platform(const CommandArgs& args, shell::AppHandle& app);
Reply orlim_use_binaries(const CommandArgs& args, shell::AppHandle& app);
Reply orlim_daemon_port_override(const CommandArgs& args, shell::AppHandle& app);

// The checkout root above the native part's source folder: canonical when it
// exists, else as joined; bytes that are not UTF-8 become U+FFFD.
std::string source_root_text(const std::filesystem::path& native_source_dir);

// The source checkout the board runs `bun` entries of: ORLIM_ROOT, else the
// checkout this executable was built from.
std::string source_root();

// The platform this executable was built for: "linux", "windows" or "macos".
std::string_view build_platform();

}  // namespace board::lib
