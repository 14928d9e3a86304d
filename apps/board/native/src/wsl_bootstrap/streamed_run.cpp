#include "wsl_bootstrap/streamed_run.hpp"

#include <memory>

#include "core/text.hpp"

namespace board::wsl {

std::string wsl_display_text(const ArgList& args) {
  std::string text = "wsl.exe";
  for (const auto& a : args) {
    text.push_back(' ');
    text += a;
  }
  return text;
}

void StreamLineForwarder::add(std::string_view bytes) { forward(lines_.add(bytes)); }

void StreamLineForwarder::finish() { forward(lines_.finish()); }

void StreamLineForwarder::forward(const std::vector<std::string>& lines) {
  for (const auto& line : lines) {
    try {
      app_->emit(kWslLogEvent, Json(std::string(trim_end(line))));
    } catch (...) {
      // A lost log line does not stop the run.
    }
  }
}

std::expected<void, std::string> run_wsl_streamed(shell::AppHandle& app, ArgList args) {
  const std::string display = wsl_display_text(args);
  process::Spec spec = wsl_process(std::move(args));
  spec.stdin_null = false;
  // Shared with the readers: one that outlives a failed run keeps its state.
  auto out = std::make_shared<StreamLineForwarder>(app);
  auto err = std::make_shared<StreamLineForwarder>(app);
  auto pick = [out, err](process::Stream s) { return s == process::Stream::out ? out : err; };
  auto end = stream_process(spec, {[pick](process::Stream s, std::string_view bytes) { pick(s)->add(bytes); },
                                   [pick](process::Stream s) { pick(s)->finish(); }});
  if (!end && end.error().kind == process::Failure::output_limit) return std::unexpected(end.error().text);
  if (!end) {
    const char* what = end.error().kind == process::Failure::start ? "could not start " : "could not wait on ";
    return std::unexpected(what + display + ": " + end.error().text);
  }
  if (end->code != 0) return std::unexpected(display + " exited " + process::exit_code_text(*end, "a signal"));
  return {};
}

}  // namespace board::wsl
