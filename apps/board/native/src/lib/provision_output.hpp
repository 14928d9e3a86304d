#pragma once
// The setup's output: every line of either stream becomes one
// `provision://log` event, and the last non-blank line of standard output
// is the run's answer.
#include <optional>
#include <string>
#include <string_view>

#include "lib/provision_process.hpp"
#include "shell/app_handle.hpp"

namespace board::lib {

inline constexpr std::string_view kProvisionLogEvent = "provision://log";

void emit_provision_log(shell::AppHandle& app, const std::string& line);

// Reads lines to the stream's end and closes it. A line ends at a line feed
// (one carriage return before it, or before the end, is dropped) and is
// decoded as UTF-8 with U+FFFD for invalid bytes. A failed read drops the
// unfinished line and is told as one more line:
//   board: could not read setup output: <reason>
void read_setup_stdout(SetupPipe& pipe, std::optional<std::string>& last_non_blank, shell::AppHandle& app);
void read_setup_stderr(SetupPipe& pipe, shell::AppHandle& app);

// Reads standard error on a thread of its own and standard output here;
// returns once both have ended, with standard output's last non-blank line.
std::optional<std::string> pump_setup_pipes(shell::AppHandle& app, SetupPipe& out, SetupPipe& err);

}  // namespace board::lib
