#include "wsl/wsl_process.hpp"

#include <algorithm>
#include <system_error>

#include "core/input_limits.hpp"
#include "wsl/wsl_settings.hpp"

#include "core/fatal.hpp"

namespace board::wsl {

std::string time_limit_text(std::chrono::milliseconds limit) {
  const auto ms = limit.count();
  std::string figure = std::to_string(ms / 1000);
  if (ms % 1000 != 0) figure += "." + std::to_string(ms % 1000 / 100);
  return "did not answer within " + figure + " s";
}

std::expected<process::Captured, process::Failure> capture_process(const process::Spec& spec) {
  return capture_process(spec, wsl_settings()->answer_time);
}

void collect_pipe_output(const std::function<std::size_t(char*, std::size_t)>& read,
                         const std::shared_ptr<SharedBytes>& buffer) {
  std::string collected;
  char chunk[8192];
  // A failed read ends the stream like its end; what came before is kept.
  while (std::size_t got = read(chunk, sizeof chunk))
    collected.append(chunk, std::min(got, core::limits::kErrorOutput - collected.size()));
  std::lock_guard lock(buffer->mutex);
  buffer->bytes = std::move(collected);
}

std::thread spawn_thread(std::function<void()> body) {
  try {
    // A fault in the thread is recorded by the crash hook and ends only the
    // thread; whoever joins it carries on.
    return std::thread([body = std::move(body)] { core::run_catching_fatal(body); });
  } catch (const std::system_error& e) {
    core::fatal(std::string("failed to spawn thread: ") + e.what());
  }
}

}  // namespace board::wsl
