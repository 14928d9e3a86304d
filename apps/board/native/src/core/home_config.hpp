#pragma once
// The Orlim home and the `env` object of its config.json.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace board::core {

// ORLIM_HOME when set and not empty, else $HOME/.orlim, else none.
std::optional<std::filesystem::path> orlim_home_dir();

// The string member `name` of the `env` object of `<home>/config.json`
// (read again on every call); none when anything is missing or ill-typed, and
// when the file is refused: not a regular file, over its limit, or nested
// deeper than the JSON reader takes (said in the log).
std::optional<std::string> home_config_env(const std::filesystem::path& home, std::string_view name);

// home_config_env of the native Orlim home.
std::optional<std::string> orlim_config_env(std::string_view name);

// orlim_config_env of each of `names`, in their order, from one read of the file.
std::vector<std::optional<std::string>> orlim_config_envs(const std::vector<std::string_view>& names);

}  // namespace board::core
