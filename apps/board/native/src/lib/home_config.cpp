/*
 * Finds the home folder from the environment and reads single string settings from the `env`
 * object in its config.json. The file is read afresh on each lookup, and a missing file, broken
 * JSON or absent name gives nullopt, not an error.
 */
#include "lib/home_config.hpp"

#include <fstream>
#include <sstream>

#include "lib/env.hpp"
#include "wsl/path_text.hpp"
#include "shell/json.hpp"

namespace board::lib {

std::optional<std::filesystem::path> orlim_home_dir() {
  if (auto home = env_non_empty("ORLIM_HOME")) return wsl::text_path(*home);
  // HOME only supplies the parent: /home/u becomes /home/u/.orlim, while ORLIM_HOME is taken as
  // the folder itself.
  if (auto home = env_non_empty("HOME")) return wsl::text_path(*home) / ".orlim";
  return std::nullopt;
}

std::optional<std::string> home_config_env(const std::filesystem::path& home, std::string_view name) {
  std::ifstream in(home / "config.json", std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  // Strict: exactly one JSON document; anything after it makes the file unusable.
  const Json doc = Json::parse(text.str(), nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return std::nullopt;
  auto env = doc.find("env");
  if (env == doc.end() || !env->is_object()) return std::nullopt;
  auto member = env->find(std::string(name));
  // Only strings count: "9790" is returned, the bare number 9790 is not.
  if (member == env->end() || !member->is_string()) return std::nullopt;
  return member->get<std::string>();
}

std::optional<std::string> orlim_config_env(std::string_view name) {
  auto home = orlim_home_dir();
  if (!home) return std::nullopt;
  return home_config_env(*home, name);
}

}  // namespace board::lib
