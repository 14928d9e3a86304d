#pragma once
// What every run of a program is told and answers: the board's runs, the WSL
// runs and the setup run alike.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/input_limits.hpp"

namespace board::process {

// A run's limit, of one of the three kinds (core/input_limits.hpp). `at` is
// set when the run is asked for, so a run that waited for a thread still gets
// it: an answer's deadline, a long run's ceiling, a launch's hand-over.
// `limit` is the span it names; `idle` the silence that ends a long run.
struct TimeLimit {
  enum class Kind { answer, long_run, launch };
  Kind kind = Kind::answer;
  std::chrono::steady_clock::time_point at;
  std::chrono::milliseconds limit{0};
  std::chrono::milliseconds idle{0};
};
TimeLimit answer_limit(std::chrono::milliseconds limit);
TimeLimit long_run_limit(std::chrono::milliseconds idle, std::chrono::milliseconds ceiling);
TimeLimit launch_limit(std::chrono::milliseconds hand_over);

struct Spec {
  std::string program;                      // a path, or a bare name found by the system's program search
  std::vector<std::string> args;            // one entry per argument, not including the program
  std::map<std::string, std::string> env;   // added to (or replacing in) the inherited environment
  std::optional<std::filesystem::path> cwd;
  bool stdin_null = true;                   // else standard input is inherited
  bool no_window = true;                    // CREATE_NO_WINDOW (0x08000000) on Windows
  std::size_t output_limit = core::limits::kProgramOutput;  // bytes per stream
  // An answer or a long run past it is ended with what it started (outside
  // Windows the program runs in its own process group); a launch past it is
  // let go. None: no limit.
  std::optional<TimeLimit> time_limit;
  // Standard output and error go to the null device (outside Windows).
  bool discard_output = false;
};

// How a program ended. On Windows the code is the exit code read as signed
// 32-bit; elsewhere a program ended by a signal has the signal, and the runs
// that report it the way a shell shows it have 128 + the signal as the code.
// What a run's limit did; with any but `no` the end has no code and no signal.
enum class Limited {
  no,
  timed_out,    // an answer past its limit, a long run at its ceiling: ended
  went_idle,    // a long run silent for its idle limit: ended
  handed_over,  // a launch still running at its hand-over: let go, never ended
};
struct Exit {
  std::optional<std::int32_t> code;
  std::optional<int> signal;
  Limited limited = Limited::no;
};

// The code written as the messages show it: the signed decimal, or
// `no_code` for a program that ended without one.
std::string exit_code_text(const Exit& end, std::string_view no_code);

// A finished run with both streams read to their end.
struct Captured {
  Exit end;
  std::string out;
  std::string err;
};

enum class Stream { out, err };

// Bytes of one stream as they are read, then that stream's end. Calls for
// one stream come in order from one thread; the two streams may be read on
// different threads at once.
struct Sink {
  std::function<void(Stream, std::string_view bytes)> on_bytes;
  std::function<void(Stream)> on_end;
};

// Why a run did not answer an end.
struct Failure {
  enum Kind { start, wait, output_limit, time_limit, idle_limit } kind;
  std::string text;  // the system's description, or the limit's error
};

// This process's own id.
unsigned long current_process_id();

}  // namespace board::process
