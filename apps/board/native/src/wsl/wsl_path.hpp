#pragma once
// Windows paths as the WSL distribution sees them, and where the shipped
// command-line tool runs under WSL.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace board::wsl {

struct WslCliTarget {
  std::string distro;
  std::string program;  // the tool's Linux path inside the distribution
};

// A path already under \\wsl.localhost\<distro>\ or \\wsl$\<distro>\ is
// translated directly; any other is asked of the distribution's `wslpath -u`,
// whose answers are kept for the life of the process. Blocking.
std::expected<std::string, std::string> to_distro_path(std::string_view distro, std::string_view windows_path);

// The distribution of the WSL status record and the tool's translated path,
// or the text that tells the operator what is missing. Blocking.
std::expected<WslCliTarget, std::string> cli_in_distro(const std::filesystem::path& tool);

}  // namespace board::wsl
