#pragma once
// The small platform interface behind every program the WSL code starts. On
// Windows it is CreateProcessW with pipes (wsl_process_win32.cpp); elsewhere
// the board's process runner. Only the three shapes the WSL code needs.
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "process/program.hpp"

namespace board::wsl {

// Runs to the end, unless it prints more than the board's output limit on a
// stream or passes its time limit (`spec.time_limit`, else the settings'
// answer limit): then it is ended, with what it started, and the failure
// (`start`, `output_limit` or `time_limit`, whose text is
// `limits::no_answer_text`) says so. Outside Windows a signal end has 128 +
// the signal as its code, as on Windows every started run has a code.
std::expected<process::Captured, process::Failure> capture_process(const process::Spec& spec);

// Starts the program, reads both streams (each to its end) into the sink,
// then waits for the exit. A stream that passes the board's output limit
// ends the run: the program is ended, the sink gets the bytes up to the limit
// and each stream's end, and the failure is `output_limit` with
// `limits::output_limit_error`. A reader thread that cannot be created is a
// fatal internal error ("failed to spawn thread …"). The run is a long one
// (`spec.time_limit`, else the settings' long-run limit): silent for its idle
// limit it is ended with what it started and the failure is `idle_limit`; at
// its ceiling, `time_limit`. The texts are those of core/input_limits.hpp.
std::expected<process::Exit, process::Failure> stream_process(const process::Spec& spec, const process::Sink& sink);

// The failure of a run its limit ended (`timed_out` or `went_idle`).
process::Failure limit_failure(const process::TimeLimit& limit, process::Limited limited);

// The error-stream buffer of a launcher, shared by the waiting task and the
// thread that reads the stream.
struct SharedBytes {
  std::mutex mutex;
  std::string bytes;
};

// A started program whose standard output is discarded and whose standard
// error a reader thread collects into a shared buffer when it ends. It is
// never ended by the board: the elevated part it waits for is beyond reach.
class Launched {
 public:
  virtual ~Launched() = default;
  // Without waiting: the end once the program has exited, or the system's
  // text when asking fails.
  virtual std::expected<std::optional<process::Exit>, std::string> try_wait() = 0;
  // Waits for the reader (the error stream's end).
  virtual void join_reader() = 0;
};

// The error is the system's text of the start failure.
std::expected<std::unique_ptr<Launched>, std::string> launch_process(const process::Spec& spec,
                                                                     std::shared_ptr<SharedBytes> error_stream);

// Reads a stream to its end and stores what was read in the buffer, up to
// `limits::kErrorOutput` (the rest is read and dropped).
void collect_pipe_output(const std::function<std::size_t(char* buffer, std::size_t size)>& read,
                         const std::shared_ptr<SharedBytes>& buffer);

// A thread that runs `body`; failing to create one is a fatal internal error,
// and a fatal error inside it ends only the thread.
std::thread spawn_thread(std::function<void()> body);

}  // namespace board::wsl
