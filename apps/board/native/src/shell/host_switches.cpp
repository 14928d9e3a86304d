/*
 * Reads the test and developer switches from environment variables when BOARD_TEST_HOOKS is
 * defined; otherwise each switch gives its off value whatever the environment holds.
 */
#include "shell/host_switches.hpp"

#include <cstdlib>

#include "core/env.hpp"
#include "shell/page_scripts.hpp"

namespace board::shell {

#ifdef BOARD_TEST_HOOKS
bool automation_requested() { return core::env_non_empty("WEBKIT_INSPECTOR_SERVER").has_value(); }
bool inspector_requested() { return core::env_non_empty("ORLIM_BOARD_DEVTOOLS").has_value(); }
std::optional<std::string> storage_seed() {
  auto seed = core::env_non_empty("ORLIM_BOARD_TEST_STORAGE_SEED");
  if (!seed) return std::nullopt;
  return storage_seed_script(*seed);
}
std::optional<std::chrono::milliseconds> program_time_limit_cap() {
  auto text = core::env_non_empty("ORLIM_BOARD_TEST_PROGRAM_TIME_LIMIT_MS");
  // Nine digits at most give 999999999, which fits even a 32-bit long, so std::stol cannot throw.
  // Signs, spaces and units are turned down and mean no cap.
  if (!text || text->empty() || text->size() > 9 || text->find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  return std::chrono::milliseconds(std::stol(*text));
}
#else
namespace {
// On Windows an empty value removes the variable, the same effect unsetenv has elsewhere.
void clear_variable(const char* name) {
#ifdef _WIN32
  ::_putenv_s(name, "");
#else
  ::unsetenv(name);
#endif
}
}  // namespace
bool automation_requested() {
  clear_variable("WEBKIT_INSPECTOR_SERVER");
  clear_variable("WEBKIT_INSPECTOR_HTTP_SERVER");
  return false;
}
bool inspector_requested() { return false; }
std::optional<std::string> storage_seed() { return std::nullopt; }
std::optional<std::chrono::milliseconds> program_time_limit_cap() { return std::nullopt; }
#endif

}  // namespace board::shell
