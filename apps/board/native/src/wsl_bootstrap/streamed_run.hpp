#pragma once
// wsl.exe runs the operator watches: every line of either output stream goes
// to the page as one `wsl-bootstrap://log` event while the run goes on.
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_handle.hpp"
#include "wsl/wsl_run.hpp"
#include "wsl/output_decoding.hpp"

namespace board::wsl {

inline constexpr std::string_view kWslLogEvent = "wsl-bootstrap://log";

// "wsl.exe" and the arguments joined by blanks, unquoted (messages only).
std::string wsl_display_text(const ArgList& args);

// One stream's reader state: the bytes of an unfinished character and the
// text of the unfinished line (each byte is decoded once). Each line goes out
// trimmed at its end.
class StreamLineForwarder {
 public:
  explicit StreamLineForwarder(shell::AppHandle& app) : app_(&app) {}
  // After each read: the lines that a line feed has ended since the last call.
  void add(std::string_view bytes);
  // At the stream's end: the rest, a last line without a line feed included.
  void finish();

 private:
  void forward(const std::vector<std::string>& lines);
  shell::AppHandle* app_;
  OutputLines lines_;
};

// Succeeds for exit code 0; else "could not start …", "could not wait on …",
// the output limit's error (the run was ended for printing more than the
// limit on a stream) or "wsl.exe … exited <code>". Returns after both streams
// have ended.
std::expected<void, std::string> run_wsl_streamed(shell::AppHandle& app, ArgList args);

}  // namespace board::wsl
