#include "wsl/wsl_bridge.hpp"

namespace board::wsl {

void wsl_bridge_thread(shell::AppHandle&) {}

}  // namespace board::wsl
