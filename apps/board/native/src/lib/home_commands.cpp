/*
 * Answers the telemetry consent command with null, whatever its arguments.
 */
#include "lib/home_commands.hpp"

namespace board::lib {

Prepared prepare_telemetry_consent(const CommandArgs&, shell::AppHandle&) { return Reply(nullptr); }

}  // namespace board::lib
