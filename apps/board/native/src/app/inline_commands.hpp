#pragma once
#include <filesystem>
#include <string>

#include "shell/command.hpp"

namespace board::lib {

Reply orlim_root(const CommandArgs& args, shell::AppHandle& app);
Reply orlim_platform(const CommandArgs& args, shell::AppHandle& app);
Reply orlim_use_binaries(const CommandArgs& args, shell::AppHandle& app);
// Answers from the values load_daemon_port_config read: the command runs on
// the window's thread, which never reads a file.
Reply orlim_daemon_port_override(const CommandArgs& args, shell::AppHandle& app);

// Reads the daemon-port values of the home's config.json (through the bounded
// reader) and keeps them for orlim_daemon_port_override; the board does this
// once while it starts, beside the application context. Called again, it
// reads the file again.
void load_daemon_port_config();

// The checkout root above the native part's source folder: canonical when it
// exists, else as joined; bytes that are not UTF-8 become U+FFFD.
std::string source_root_text(const std::filesystem::path& native_source_dir);

// The source checkout the board runs `bun` entries of: ORLIM_ROOT, else the
// checkout this executable was built from.
std::string source_root();

// The platform this executable was built for: "linux", "windows" or "macos".
std::string_view build_platform();

}  // namespace board::lib
