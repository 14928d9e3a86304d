#pragma once
#include <span>

#include "shell/command.hpp"

namespace board::app {

// The 21 commands, in table order.
std::span<const shell::CommandSpec> command_table();
const shell::CommandSpec* find_command(std::string_view name);

// The shell's command handler: false when no command has the name.
bool invoke_handler(core::Invocation& call, core::AppHandle& app);

// Test seam: runs the task pattern with a given table entry.
void run_task(const shell::CommandSpec& spec, core::Invocation call, core::AppHandle& app);

}  // namespace board::app
