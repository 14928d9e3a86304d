#pragma once
// Runs programs from an argument vector (never a shell string), with both
// output streams piped.
#include <chrono>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/input_limits.hpp"

namespace board::shell {

struct ProgramSpec {
  std::string program;                      // a path, or a bare name found on PATH
  std::vector<std::string> args;            // not including the program
  std::map<std::string, std::string> env;   // added to (or replacing in) the inherited environment
  std::optional<std::filesystem::path> cwd;
  bool stdin_null = true;
  std::size_t output_limit = limits::kProgramOutput;  // bytes per stream
};

struct ProgramOutput {
  std::optional<int> code;    // none when ended by a signal
  std::optional<int> signal;
  std::string stdout_text;
  std::string stderr_text;
};

// Runs to completion and collects both streams.
std::expected<ProgramOutput, std::string> run_program(const ProgramSpec& spec);

enum class Stream { out, err };

struct StreamCallbacks {
  std::function<void(Stream, std::string chunk)> on_output;  // raw chunks as read
  std::function<void(std::optional<int> code, std::optional<int> signal)> on_exit;
};

// Starts the program and feeds its output to the callbacks from the calling
// thread until both streams close and the program has exited. Returns once
// the program has ended. `started` receives the pid. A stream that passes
// `spec.output_limit` ends the run: the program is killed, `on_exit` is
// not called, and the error is `limits::output_limit_error`.
std::expected<void, std::string> stream_program(const ProgramSpec& spec, const StreamCallbacks& callbacks,
                                                const std::function<void(int pid)>& started = {});

// Splits accumulated text into complete lines; keeps the unfinished tail in `pending`.
std::vector<std::string> take_lines(std::string& pending, std::string_view chunk);

}  // namespace board::shell
