/*
 * Locates the home folder and looks up string values in the `env` object of its config.json. A
 * lookup resolves the home, loads and checks the file, then picks out the member, and nothing is
 * kept between calls. Failures along the way end as none, so a caller cannot tell an absent file
 * from an absent member.
 */
#include "core/home_config.hpp"

#include <utility>

#include "core/env.hpp"
#include "core/file_reader.hpp"
#include "core/input_limits.hpp"
#include "core/json_reader.hpp"
#include "core/path_text.hpp"
#include "core/json.hpp"

namespace board::core {

std::optional<std::filesystem::path> orlim_home_dir() {
  // Taken as the home itself: `.orlim` is appended to HOME alone.
  if (auto home = env_non_empty("ORLIM_HOME")) return core::text_path(*home);
  if (auto home = env_non_empty("HOME")) return core::text_path(*home) / ".orlim";
  return std::nullopt;
}

namespace {

// The `env` object of `<home>/config.json`, or none when the file is missing or refused.
std::optional<Json> read_env_object(const std::filesystem::path& home) {
  const std::filesystem::path file = home / "config.json";
  auto text = read_own_file(file, core::limits::kHomeConfig);
  if (!text) return std::nullopt;
  // Of the refusals decided in this function only this one is logged; text that does not parse, or
  // an `env` that is not an object, gives none silently.
  if (!core::json_depth_within(*text, core::kMaxJsonDepth)) {
    say_ignoring_once(file, "JSON nested deeper than " + std::to_string(core::kMaxJsonDepth) + " levels");
    return std::nullopt;
  }
  // Strict: exactly one JSON document; anything after it makes the file unusable.
  Json doc = Json::parse(*text, nullptr, false);
  // With exceptions turned off, a failed parse comes back as a discarded value.
  if (doc.is_discarded() || !doc.is_object()) return std::nullopt;
  auto env = doc.find("env");
  if (env == doc.end() || !env->is_object()) return std::nullopt;
  return std::move(*env);
}

std::optional<std::string> string_member(const std::optional<Json>& env, std::string_view name) {
  if (!env) return std::nullopt;
  auto member = env->find(std::string(name));
  // Values are not converted: a member written as 8080 gives none, while "8080" gives its text.
  if (member == env->end() || !member->is_string()) return std::nullopt;
  return member->get<std::string>();
}

}  // namespace

std::optional<std::string> home_config_env(const std::filesystem::path& home, std::string_view name) {
  return string_member(read_env_object(home), name);
}

std::optional<std::string> orlim_config_env(std::string_view name) {
  auto home = orlim_home_dir();
  if (!home) return std::nullopt;
  return home_config_env(*home, name);
}

std::vector<std::optional<std::string>> orlim_config_envs(const std::vector<std::string_view>& names) {
  auto home = orlim_home_dir();
  // Without a home `env` stays empty, and the result still holds one none per name.
  const std::optional<Json> env = home ? read_env_object(*home) : std::nullopt;
  std::vector<std::optional<std::string>> values;
  values.reserve(names.size());
  for (auto name : names) values.push_back(string_member(env, name));
  return values;
}

}  // namespace board::core
