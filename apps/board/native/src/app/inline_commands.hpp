#pragma once
#include <chrono>
#include <filesystem>
#include <string>

#include "shell/command.hpp"

namespace board::app {

shell::Reply orlim_root(const core::CommandArgs& args, core::AppHandle& app);
shell::Reply orlim_platform(const core::CommandArgs& args, core::AppHandle& app);
shell::Reply orlim_use_binaries(const core::CommandArgs& args, core::AppHandle& app);
// How long the port override waits for config.json before it answers that
// there is none (the file is on a disk that does not answer).
inline constexpr std::chrono::milliseconds kPortConfigReadTime{2000};

// The environment's value, else the home's config.json read again (through
// the bounded reader, on the blocking pool, at most kPortConfigReadTime).
shell::Prepared prepare_daemon_port_override(const core::CommandArgs& args, core::AppHandle& app);

// The checkout root above the native part's source folder: canonical when it
// exists, else as joined; bytes that are not UTF-8 become U+FFFD.
std::string source_root_text(const std::filesystem::path& native_source_dir);

// The source checkout the board runs `bun` entries of: ORLIM_ROOT, else the
// checkout this executable was built from.
std::string source_root();

// The platform this executable was built for: "linux", "windows" or "macos".
std::string_view build_platform();

}  // namespace board::app
