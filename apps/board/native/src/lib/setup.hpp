#pragma once
// What the shell runs once at start-up, and when a second launch arrives.
#include <string>
#include <vector>

#include "shell/app_handle.hpp"

namespace board::lib {

void setup_hook(shell::AppHandle& app);
void on_second_instance(shell::AppHandle& app, const std::vector<std::string>& args, const std::string& cwd);
void focus_main_window(shell::AppHandle& app);

}  // namespace board::lib
