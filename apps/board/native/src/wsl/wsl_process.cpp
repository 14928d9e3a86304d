#include "wsl/wsl_process.hpp"

#include <algorithm>
#include <system_error>

#include "core/input_limits.hpp"
#include "wsl/wsl_settings.hpp"

#include "core/fatal.hpp"

namespace board::wsl {

process::Failure limit_failure(const process::TimeLimit& limit, process::Limited limited) {
  if (limited == process::Limited::went_idle)
    return {process::Failure::idle_limit, core::limits::idle_end_text(limit.idle)};
  if (limit.kind == process::TimeLimit::Kind::long_run)
    return {process::Failure::time_limit, core::limits::ceiling_end_text(limit.limit)};
  return {process::Failure::time_limit, core::limits::no_answer_text(limit.limit)};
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
