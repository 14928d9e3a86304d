/*
 * Builds JavaScript source, writing values in as JSON so that quotes inside them cannot end a
 * literal early. The bridge calls do nothing while the page has no bridge object.
 */
#include "shell/page_scripts.hpp"

#include "core/json_reader.hpp"

namespace board::shell {

std::string event_script(std::string_view event, const Json& payload) {
  return "window.__ORLIM_SHELL__&&window.__ORLIM_SHELL__.__emit(" + core::json_text(Json(std::string(event))) + "," +
         core::json_text(payload) + ")";
}

std::string channel_script(std::uint64_t channel, const Json& message) {
  return "window.__ORLIM_SHELL__&&window.__ORLIM_SHELL__.__channel(" + std::to_string(channel) + "," +
         core::json_text(message) + ")";
}

std::optional<std::string> storage_seed_script(std::string_view seed) {
  // With exceptions off, malformed JSON gives a discarded value, which is not an object and so
  // also ends in nullopt.
  const auto parsed = nlohmann::json::parse(seed, nullptr, false);
  if (!parsed.is_object()) return std::nullopt;
  nlohmann::json entries = nlohmann::json::object();
  for (const auto& [key, value] : parsed.items())
    if (value.is_string()) entries[key] = value;
  return "(function(){try{var s=" + entries.dump() +
         ";for(var k in s){if(localStorage.getItem(k)===null)localStorage.setItem(k,s[k]);}}catch(e){}})();";
}

}  // namespace board::shell
