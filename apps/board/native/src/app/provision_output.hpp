#pragma once
// The setup's output: every line of either stream goes to the page in
// `provision://log` batches, and the last non-blank line of standard output
// is the run's answer. Each stream may carry up to the program output limit;
// past it the setup is ended.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <expected>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/input_limits.hpp"
#include "process/watched_run.hpp"
#include "core/app_handle.hpp"
#include "wsl/operator_log.hpp"

namespace board::app {

inline constexpr std::string_view kProvisionLogEvent = "provision://log";

// How long the setup's readers wait for its streams to close once it has
// exited (a background child of the setup may hold them open).
inline constexpr std::chrono::milliseconds kSetupOutputGrace{2000};

using wsl::json_line_bytes;
inline constexpr auto kSetupLogBatchBytes = wsl::kLogBatchBytes;

// The setup's log: `provision://log` batches.
class SetupLog : public wsl::LogBatches {
 public:
  explicit SetupLog(core::AppHandle& app) : LogBatches(app, kProvisionLogEvent) {}
};

// How a stream's reading ended.
enum class StreamEnd { closed, over_limit };

// Reads lines to the stream's end (or past `limit` bytes) and closes it. A
// line ends at a line feed (one carriage return before it, or before the end,
// is dropped), is decoded as UTF-8 with U+FFFD for invalid bytes, and is cut
// at `limits::kSetupLine` with the cut marked (wsl::cut_log_line). A failed read drops the unfinished line and is told
// as one more line:
//   board: could not read setup output: <reason>
StreamEnd read_setup_stdout(process::OutputPipe& pipe, std::optional<std::string>& last_non_blank, SetupLog& log,
                            std::size_t limit = core::limits::kProgramOutput);
StreamEnd read_setup_stderr(process::OutputPipe& pipe, SetupLog& log, std::size_t limit = core::limits::kProgramOutput);

// Reads standard error on a thread of its own and standard output here;
// returns once both have ended, with standard output's last non-blank line.
// A stream over the limit calls `end_run` at once and fails the pump with
// `limits::output_limit_error(name, limit)`.
std::expected<std::optional<std::string>, std::string> pump_setup_pipes(SetupLog& log, process::OutputPipe& out, process::OutputPipe& err,
                                                                        const std::function<void()>& end_run,
                                                                        const std::string& name,
                                                                        std::size_t limit = core::limits::kProgramOutput);

}  // namespace board::app
