/*
 * Turns the setup's two output streams into log events, line by line, while keeping the last
 * non-blank line of standard output. Both streams are drained at once, since a process blocked on
 * one full pipe could never end the other. Events from the two streams can therefore interleave in
 * any order.
 */
#include "lib/provision_output.hpp"

#include <atomic>
#include <memory>
#include <thread>

#include "shell/fatal.hpp"
#include "wsl/wsl_process.hpp"
#include "wsl/wsl_text.hpp"

namespace board::lib {

namespace {

constexpr std::size_t kReadSize = 8192;

void read_lines(SetupPipe& pipe, shell::AppHandle& app, std::optional<std::string>* last_non_blank) {
  const auto deliver = [&](std::string line) {
    // Trimming only decides whether the line is blank; the stored line keeps its spaces.
    if (last_non_blank && !wsl::trim(line).empty()) *last_non_blank = line;
    emit_provision_log(app, line);
  };
  const auto finish = [&](std::string bytes) {
    // The line feed goes first so that a carriage return before it becomes the last byte: "ok\r\n"
    // gives "ok".
    if (!bytes.empty() && bytes.back() == '\n') bytes.pop_back();
    if (!bytes.empty() && bytes.back() == '\r') bytes.pop_back();
    deliver(wsl::lossy_utf8(bytes));
  };

  // Holds raw bytes across reads, so a character split between two reads is decoded only once its
  // line is whole.
  std::string pending;
  char buffer[kReadSize];
  for (;;) {
    auto got = pipe.read(buffer, sizeof buffer);
    if (!got) {
      deliver("board: could not read setup output: " + got.error());
      break;
    }
    if (*got == 0) {
      if (!pending.empty()) finish(std::move(pending));
      break;
    }
    pending.append(buffer, *got);
    std::size_t start = 0;
    // With "ab\ncd" pending, "ab" is delivered and "cd" waits for the next read.
    for (std::size_t nl; (nl = pending.find('\n', start)) != std::string::npos; start = nl + 1)
      finish(pending.substr(start, nl + 1 - start));
    pending.erase(0, start);
  }
  pipe.close();
}

}  // namespace

void emit_provision_log(shell::AppHandle& app, const std::string& line) { app.emit(kProvisionLogEvent, Json(line)); }

void read_setup_stdout(SetupPipe& pipe, std::optional<std::string>& last_non_blank, shell::AppHandle& app) {
  read_lines(pipe, app, &last_non_blank);
}

void read_setup_stderr(SetupPipe& pipe, shell::AppHandle& app) { read_lines(pipe, app, nullptr); }

std::optional<std::string> pump_setup_pipes(shell::AppHandle& app, SetupPipe& out, SetupPipe& err) {
  // Set only when the reader returns normally, so it still reads false after the join if the
  // reader ended otherwise.
  auto finished = std::make_shared<std::atomic<bool>>(false);
  std::thread err_reader = wsl::spawn_thread([&err, &app, finished] {
    read_setup_stderr(err, app);
    finished->store(true);
  });
  std::optional<std::string> last;
  // The reader must be joined whatever happens here, or its thread would
  // outlive the pipe it reads.
  struct Join {
    std::thread& t;
    ~Join() {
      if (t.joinable()) t.join();
    }
  } join{err_reader};
  read_setup_stdout(out, last, app);
  // Joined before the flag is checked, so its value is final; the guard then finds nothing left to
  // join.
  err_reader.join();
  if (!finished->load()) shell::fatal("the setup's standard-error reader ended with an internal fault");
  return last;
}

}  // namespace board::lib
