#pragma once
// The small platform interface behind every program the WSL code starts. On
// Windows it is CreateProcessW with pipes (wsl_process_win32.cpp); elsewhere
// the shell's process runner. Only the three shapes the WSL code needs.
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

namespace board::wsl {

struct ProcessSpec {
  std::string program;             // found by the system's usual program search
  std::vector<std::string> args;   // one entry per argument
  bool no_window = true;           // CREATE_NO_WINDOW (0x08000000) on Windows
  bool stdin_null = true;          // else standard input is inherited
};

// A process's exit code as Windows reports it, read as signed 32-bit.
// Elsewhere a process ended by a signal has none.
struct ProcessEnd {
  std::optional<std::int32_t> code;
};

// The code written as the messages show it: the signed decimal, or
// `no_code` for a process ended without one.
std::string exit_code_text(const ProcessEnd& end, std::string_view no_code);

// A finished run with both streams read to their end together.
struct CapturedRun {
  ProcessEnd end;
  std::string out;
  std::string err;
};

struct CaptureFailure {
  enum Kind { start, output_limit } kind;
  std::string text;  // the system's text of the start failure, or the limit's
};

// Runs to the end, unless it prints more than the board's output limit on a
// stream: then it is ended and the failure says so.
std::expected<CapturedRun, CaptureFailure> capture_process(const ProcessSpec& spec);

enum class OutputStream { out, err };

// Bytes of one stream as they are read, then that stream's end. Calls for
// one stream come in order from one thread; the two streams may be read on
// different threads at once.
struct StreamSink {
  std::function<void(OutputStream, std::string_view bytes)> on_bytes;
  std::function<void(OutputStream)> on_end;
};

struct StreamFailure {
  enum Kind { start, wait, output_limit } kind;
  std::string text;  // the system's description, or the limit's error
};

// Starts the program, reads both streams (each to its end) into the sink,
// then waits for the exit. A stream that passes the board's output limit
// ends the run: the program is ended, the sink gets the bytes up to the limit
// and each stream's end, and the failure is `output_limit` with
// `limits::output_limit_error`. A reader thread that cannot be created is a
// fatal internal error ("failed to spawn thread …").
std::expected<ProcessEnd, StreamFailure> stream_process(const ProcessSpec& spec, const StreamSink& sink);

// The error-stream buffer of a launcher, shared by the waiting task and the
// thread that reads the stream.
struct SharedBytes {
  std::mutex mutex;
  std::string bytes;
};

// A started program whose standard output is discarded and whose standard
// error a reader thread collects into a shared buffer when it ends.
class Launched {
 public:
  virtual ~Launched() = default;
  // Without waiting: the end once the program has exited, or the system's
  // text when asking fails.
  virtual std::expected<std::optional<ProcessEnd>, std::string> try_wait() = 0;
  // Waits for the reader (the error stream's end).
  virtual void join_reader() = 0;
};

// The error is the system's text of the start failure.
std::expected<std::unique_ptr<Launched>, std::string> launch_process(const ProcessSpec& spec,
                                                                     std::shared_ptr<SharedBytes> error_stream);

// Reads a stream to its end and stores what was read in the buffer, up to
// `limits::kErrorOutput` (the rest is read and dropped).
void collect_pipe_output(const std::function<std::size_t(char* buffer, std::size_t size)>& read,
                         const std::shared_ptr<SharedBytes>& buffer);

// A thread that runs `body`; failing to create one is a fatal internal error,
// and a fatal error inside it ends only the thread.
std::thread spawn_thread(std::function<void()> body);

}  // namespace board::wsl
