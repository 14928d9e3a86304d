#pragma once
// Writes one crash file per fatal error under $HOME/.orlim/crash, then runs
// the hook it replaced.
#include "shell/fatal.hpp"

namespace board::lib {

void install_crash_hook();

}  // namespace board::lib
