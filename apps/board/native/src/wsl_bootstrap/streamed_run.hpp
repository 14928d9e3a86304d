#pragma once
// wsl.exe runs the operator watches: the lines of both output streams go to
// the page in `wsl-bootstrap://log` batches while the run goes on.
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_handle.hpp"
#include "wsl/wsl_run.hpp"
#include "wsl/operator_log.hpp"
#include "wsl/output_decoding.hpp"

namespace board::wsl_bootstrap {

inline constexpr std::string_view kWslLogEvent = "wsl-bootstrap://log";

// The line before a stream's lines sent again from the first.
inline constexpr std::string_view kLinesAgain =
    "board: the output is read again in another encoding; its lines follow again from the first";

// One stream's reader state: its bytes and the unfinished line. Each line
// goes to the run's log, trimmed at its end unless `keep_ends`; when the
// stream's decoding changes after a line went out, kLinesAgain and then its
// lines again from the first.
class StreamLineForwarder {
 public:
  explicit StreamLineForwarder(wsl::LogBatches& log, bool keep_ends = false) : log_(&log), keep_ends_(keep_ends) {}
  // After each read: the lines that a line feed has ended since the last call.
  void add(std::string_view bytes);
  // At the stream's end: the rest, a last line without a line feed included.
  void finish();

 private:
  void forward(const std::vector<std::string>& lines);
  wsl::LogBatches* log_;
  bool keep_ends_;
  bool sent_ = false;  // a line went out: lines sent again say so first
  wsl::OutputLines lines_;
};

// Succeeds for exit code 0; else "could not start …", "could not wait on …",
// the output limit's error (the run was ended for printing more than the
// limit on a stream), "wsl.exe … printed nothing for <idle> and was ended",
// "wsl.exe … did not finish within <ceiling> and was ended" or "wsl.exe …
// exited <code>". Returns after both streams have ended.
std::expected<void, std::string> run_wsl_streamed(core::AppHandle& app, wsl::ArgList args);

}  // namespace board::wsl_bootstrap
