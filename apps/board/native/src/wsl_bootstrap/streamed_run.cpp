#include "wsl_bootstrap/streamed_run.hpp"

#include <memory>

#include "core/text.hpp"
#include "wsl/wsl_settings.hpp"

namespace board::wsl_bootstrap {

void StreamLineForwarder::add(std::string_view bytes) { forward(lines_.add(bytes)); }

void StreamLineForwarder::finish() { forward(lines_.finish()); }

void StreamLineForwarder::forward(const std::vector<std::string>& lines) {
  if (lines_.restarted() && sent_) log_->add(std::string(kLinesAgain));
  for (const auto& line : lines) log_->add(keep_ends_ ? line : std::string(core::trim_end(line)));
  sent_ = sent_ || !lines.empty();
}

std::expected<void, std::string> run_wsl_streamed(core::AppHandle& app, wsl::ArgList args) {
  const std::string display = wsl::wsl_display_text(args);
  process::Spec spec = wsl::wsl_process(std::move(args));
  spec.stdin_null = false;
  // Shared with the readers: one that outlives a failed run keeps its state;
  // the log sends what is left when the last of them lets it go.
  struct RunLog {
    explicit RunLog(core::AppHandle& app) : log(app, kWslLogEvent), out(log), err(log) {}
    wsl::LogBatches log;
    StreamLineForwarder out, err;
  };
  // A long run: ended only after a stretch with no output, or at its ceiling.
  spec.time_limit = wsl::wsl_long_run_limit();
  std::expected<process::Exit, process::Failure> end;
  {
    auto state = std::make_shared<RunLog>(app);
    auto pick = [state](process::Stream s) { return s == process::Stream::out ? &state->out : &state->err; };
    end = wsl::stream_process(spec, {[pick](process::Stream s, std::string_view bytes) { pick(s)->add(bytes); },
                                     [pick](process::Stream s) { pick(s)->finish(); }});
  }  // the log is let go here: every line is sent before the run answers
  if (!end && end.error().kind == process::Failure::output_limit) return std::unexpected(end.error().text);
  if (!end && (end.error().kind == process::Failure::time_limit || end.error().kind == process::Failure::idle_limit))
    return std::unexpected(display + " " + end.error().text);
  if (!end) {
    const char* what = end.error().kind == process::Failure::start ? "could not start " : "could not wait on ";
    return std::unexpected(what + display + ": " + end.error().text);
  }
  if (end->code != 0) return std::unexpected(display + " exited " + process::exit_code_text(*end, "a signal"));
  return {};
}

}  // namespace board::wsl_bootstrap
