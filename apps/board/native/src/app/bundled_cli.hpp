#pragma once
// The command-line tool that ships beside the board: where it is, the
// once-per-stamp unpacking of its archive into the Orlim home, and the one
// process command every run of it starts from.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_handle.hpp"
#include "wsl/wsl_path.hpp"
#include "wsl/wsl_process.hpp"

namespace board::app {

inline constexpr std::string_view kCliProgram = "orlim";
inline constexpr std::string_view kCliArchive = "orlim-cli.tar.gz";
inline constexpr std::string_view kCliStamp = ".orlim-asset-stamp.json";

// The shell's resource directory joined with "orlim-cli".
std::expected<std::filesystem::path, std::string> bundled_cli_resource_dir(const core::AppHandle& app);

// The program or the archive is in `dir`. Two metadata queries; never fails.
bool has_bundled_cli(const std::filesystem::path& dir);

// The program to run (it need not exist; callers check): the shipped program
// in place, or its unpacked copy.
std::expected<std::filesystem::path, std::string> bundled_cli_path(const core::AppHandle& app);

// The folder that holds (or should hold) the program, unpacking the archive
// first when its stamp has no copy yet. Safe to call from several threads
// and processes at once: each unpacks into its own staging folder and the
// rename into place decides.
std::expected<std::filesystem::path, std::string> ensure_bundled_cli(const std::filesystem::path& base,
                                                                     const std::optional<std::filesystem::path>& home);

// `parent`/.<stamp>.tmp-<pid>-<counter>, a new counter value each call.
std::filesystem::path staging_dir(const std::filesystem::path& parent, std::string_view stamp);

// Removes every copy in `root` except `keep`, sparing staging folders younger
// than a day (another call may still be filling them). Never fails.
void prune_bundled_cli(const std::filesystem::path& root, std::string_view keep);

// ASCII letters, digits, "-", "." and "_" stay; every other character
// becomes one "-".
std::string sanitize_name(std::string_view text);

// The path's metadata can be read, links followed.
bool path_exists(const std::filesystem::path& path);

// The process for one run of the tool: natively, or through wsl.exe inside
// the target's distribution. No console window; streams are the caller's.
process::Spec setup_command(const std::optional<wsl::WslCliTarget>& target, const std::filesystem::path& tool,
                            const std::vector<std::string>& args);

// On Windows the tool runs inside the distribution that `cli_in_distro`
// names (its error is passed on); elsewhere natively.
std::expected<process::Spec, std::string> setup_command_for_distro(const std::filesystem::path& tool,
                                                                   const std::vector<std::string>& args);

}  // namespace board::app
