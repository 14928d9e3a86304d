#pragma once
// The setup run's process: started with standard input from the null device
// and both output streams piped, each read by its own reader. The exit is
// watched from the start, so that a background child of the setup that
// keeps the pipes open cannot hold the run: once the setup itself has exited,
// the readers get a short grace period, then take what is already waiting
// and end as if the streams had closed.
#include <chrono>
#include <cstddef>
#include <expected>
#include <memory>
#include <string>

#include "wsl/wsl_process.hpp"

namespace board::lib {

inline constexpr std::chrono::milliseconds kSetupOutputGrace{2000};

// One output stream of the setup.
class SetupPipe {
 public:
  virtual ~SetupPipe() = default;
  // Up to `size` bytes; 0 at the stream's end (or once the grace period is
  // over and nothing more is waiting); or the system's description of a
  // failed read.
  virtual std::expected<std::size_t, std::string> read(char* buffer, std::size_t size) = 0;
  // Done with the stream; later reads answer 0.
  virtual void close() = 0;
};

class SetupProcess {
 public:
  virtual ~SetupProcess() = default;
  virtual SetupPipe& out() = 0;
  virtual SetupPipe& err() = 0;
  // Waits for the exit; the error is the system's description. Dropping the
  // process without waiting neither waits for it nor stops it.
  virtual std::expected<wsl::ProcessEnd, std::string> wait() = 0;
  // Ends the setup (its output went over the limit); nothing once it has exited.
  virtual void end_run() = 0;
};

// The error is the system's description of the start failure.
std::expected<std::unique_ptr<SetupProcess>, std::string> start_setup_process(
    const wsl::ProcessSpec& spec, std::chrono::milliseconds grace = kSetupOutputGrace);

}  // namespace board::lib
