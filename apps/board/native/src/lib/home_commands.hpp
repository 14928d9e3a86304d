#pragma once
#include "lib/command.hpp"

namespace board::lib {

// orlim_telemetry_consent: the consent value or null; never fails.
Prepared prepare_telemetry_consent(const CommandArgs& args, shell::AppHandle& app);

}  // namespace board::lib
