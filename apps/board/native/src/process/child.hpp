#pragma once
// A started program with both output streams piped, as thin as each platform
// allows: its two streams to read, its exit to wait for, a way to end it and
// a way to give up the reads. Written once per platform (child_posix.cpp,
// child_win32.cpp); what is built on it is written once for all.
#include <cstddef>
#include <expected>
#include <memory>
#include <string>

#include "process/program.hpp"

namespace board::process {

class Child {
 public:
  virtual ~Child() = default;

  struct Read {
    std::size_t bytes = 0;  // 0 at the stream's end, or once reads are given up and nothing is waiting
    bool after_cancel = false;  // the read came after `cancel_reads`
  };
  // Up to `size` bytes of one stream, blocking until some arrive; or the
  // system's description of a failed read. Each stream is read from one
  // thread at a time; the two may be read on different threads at once.
  virtual std::expected<Read, std::string> read(Stream stream, char* buffer, std::size_t size) = 0;
  // Done with the stream (from the thread that reads it).
  virtual void close(Stream stream) = 0;
  // Waits for the exit: the code (128 + the signal for a signal end
  // outside Windows), or the system's description.
  virtual std::expected<Exit, std::string> wait() = 0;
  // Ends the program; nothing once `wait` has seen it exit.
  virtual void kill() = 0;
  // Reads from now on, and a read blocked now, take only what is already
  // waiting. May be called again; it is idempotent where the platform allows.
  virtual void cancel_reads() = 0;
};

// Starts the program (its standard input the null device unless
// `spec.stdin_null` is false); the error is the system's description.
std::expected<std::shared_ptr<Child>, std::string> start_child(const Spec& spec);

}  // namespace board::process
