#pragma once
#include <string>
#include <vector>

namespace board::app {

// Assembles the shell and runs its event loop; returns only as the process's exit code.
int run(std::vector<std::string> args);

}  // namespace board::app
