#include "app/provision_output.hpp"

#include <atomic>
#include <memory>

#include "core/fatal.hpp"
#include "wsl/wsl_process.hpp"
#include "core/text.hpp"

namespace board::app {

namespace {

constexpr std::size_t kReadSize = 65536;

StreamEnd read_lines(process::OutputPipe& pipe, SetupLog& log, std::optional<std::string>* last_non_blank, std::size_t limit) {
  const auto deliver = [&](std::string line) {
    if (last_non_blank && !core::trim(line).empty()) *last_non_blank = line;
    log.add(std::move(line));
  };
  // The unfinished line, at most one line's limit of it and a byte (a line just
  // at the limit keeps its carriage return; one over it is marked as cut): the
  // rest of a longer line is counted and dropped, so an endless line costs no
  // memory.
  std::string pending;
  bool lost_bytes = false;  // then a kept last carriage return is not the line's end
  const auto finish = [&](std::string_view bytes) {
    if (!lost_bytes && !bytes.empty() && bytes.back() == '\r') bytes.remove_suffix(1);
    lost_bytes = false;
    // Cut on the bytes read, so a line within the limit is never marked.
    deliver(core::lossy_utf8(wsl::cut_log_line(std::string(bytes))));
  };
  std::size_t total = 0;
  char buffer[kReadSize];
  StreamEnd end = StreamEnd::closed;
  const auto keep = [&](std::string_view bytes) {
    constexpr std::size_t kKept = core::limits::kSetupLine + 1;
    const std::size_t room = kKept - std::min(pending.size(), kKept);
    if (bytes.size() > room) lost_bytes = true;
    pending.append(bytes.substr(0, room));
  };
  for (;;) {
    auto got = pipe.read(buffer, sizeof buffer);
    if (!got) {
      deliver("board: could not read setup output: " + got.error());
      break;
    }
    if (*got == 0) {
      if (!pending.empty()) finish(pending);
      break;
    }
    // Only the bytes that arrived are searched; of a read that crosses the
    // limit, the lines that end within it are still delivered.
    const bool crossed = *got > limit - total;
    std::string_view fresh(buffer, crossed ? limit - total : *got);
    total += fresh.size();
    for (std::size_t nl; (nl = fresh.find('\n')) != std::string_view::npos; fresh.remove_prefix(nl + 1)) {
      keep(fresh.substr(0, nl));
      finish(pending);
      pending.clear();
    }
    if (crossed) {
      end = StreamEnd::over_limit;
      break;
    }
    keep(fresh);
  }
  pipe.close();
  return end;
}

}  // namespace

StreamEnd read_setup_stdout(process::OutputPipe& pipe, std::optional<std::string>& last_non_blank, SetupLog& log,
                            std::size_t limit) {
  return read_lines(pipe, log, &last_non_blank, limit);
}

StreamEnd read_setup_stderr(process::OutputPipe& pipe, SetupLog& log, std::size_t limit) {
  return read_lines(pipe, log, nullptr, limit);
}

std::expected<std::optional<std::string>, std::string> pump_setup_pipes(SetupLog& log, process::OutputPipe& out, process::OutputPipe& err,
                                                                        const std::function<void()>& end_run,
                                                                        const std::string& name, std::size_t limit) {
  auto finished = std::make_shared<std::atomic<bool>>(false);
  std::atomic<bool> over = false;
  const auto ended = [&](StreamEnd end) {
    if (end != StreamEnd::over_limit) return;
    over = true;
    end_run();
  };
  std::thread err_reader = wsl::spawn_thread([&, finished] {
    ended(read_setup_stderr(err, log, limit));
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
  ended(read_setup_stdout(out, last, log, limit));
  err_reader.join();
  if (!finished->load()) core::fatal("the setup's standard-error reader ended with an internal fault");
  if (over) return std::unexpected(core::limits::output_limit_error(name, limit));
  return last;
}

}  // namespace board::app
