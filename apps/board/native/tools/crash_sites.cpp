/*
 * Pairs names with functions that each store the line of a library call in the caller's variable,
 * then throw from that call.
 */
#include "crash_sites.hpp"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace board::tools {

namespace {

// Kept out of line, so each failure has a frame of its own whatever the caller.
[[gnu::noinline]] void vector_at(unsigned& line) {
  const std::vector<int> values{1, 2};
  // The call must stay on the very next line; even a comment between them makes the number wrong.
  line = __LINE__ + 1;
  const int past = values.at(values.size());
  (void)past;
}

[[gnu::noinline]] void json_at(unsigned& line) {
  const nlohmann::json report = nlohmann::json::parse(R"({"jobs":[]})");
  line = __LINE__ + 1;
  const auto& missing = report.at("state");
  (void)missing;
}

[[gnu::noinline]] void json_get(unsigned& line) {
  // The key exists, so only the string-to-int conversion throws.
  const nlohmann::json report = nlohmann::json::parse(R"({"count":"three"})");
  line = __LINE__ + 1;
  const int count = report["count"].get<int>();
  (void)count;
}

[[gnu::noinline]] void optional_value(unsigned& line) {
  // Volatile forces a run-time read, so the compiler can't assume the optional is empty.
  volatile bool present = false;
  const std::optional<std::string> name = present ? std::optional<std::string>("x") : std::nullopt;
  line = __LINE__ + 1;
  const std::string& value = name.value();
  (void)value;
}

constexpr CrashSite sites[] = {
    {"vector-at", vector_at},
    {"json-at", json_at},
    {"json-get", json_get},
    {"optional-value", optional_value},
};

}  // namespace

// The span views a static array, so main may keep a pointer to an entry.
std::span<const CrashSite> inlined_library_failures() { return sites; }

}  // namespace board::tools
