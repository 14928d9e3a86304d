#pragma once
#include <span>

#include "shell/command.hpp"

namespace board::lib {

// The 21 commands, in table order.
std::span<const CommandSpec> command_table();
const CommandSpec* find_command(std::string_view name);

// The shell's command handler: false when no command has the name.
bool invoke_handler(shell::Invocation& call, shell::AppHandle& app);

// Test seam: runs the task pattern with a given table entry.
void run_task(const CommandSpec& spec, shell::Invocation call, shell::AppHandle& app);

}  // namespace board::lib
