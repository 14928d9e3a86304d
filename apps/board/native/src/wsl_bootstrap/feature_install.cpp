#include "wsl_bootstrap/feature_install.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <thread>

#include "core/file_reader.hpp"
#include "core/input_limits.hpp"
#include "core/path_text.hpp"
#include "wsl/wsl_process.hpp"
#include "wsl/wsl_settings.hpp"
#include "core/text.hpp"
#include "wsl/operator_log.hpp"
#include "wsl/output_decoding.hpp"
#include "wsl_bootstrap/streamed_run.hpp"

namespace board::wsl_bootstrap {

namespace {

constexpr auto kPollPause = std::chrono::milliseconds(500);
constexpr std::size_t kLogReadSize = 1 << 20;

// The curly single quotes PowerShell also accepts as string delimiters.
constexpr std::string_view kQuoteLike[] = {"\xE2\x80\x98", "\xE2\x80\x99", "\xE2\x80\x9A", "\xE2\x80\x9B"};

}  // namespace

std::string powershell_single_quoted(std::string_view text) {
  std::string out = "'";
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '\'') {
      out += "''";
      ++i;
      continue;
    }
    bool matched = false;
    for (auto q : kQuoteLike) {
      if (text.substr(i).starts_with(q)) {
        out.append(q).append(q);
        i += q.size();
        matched = true;
        break;
      }
    }
    if (!matched) out.push_back(text[i++]);
  }
  out += "'";
  return out;
}

std::expected<std::string, std::string> elevated_install_script(std::string_view log_path) {
  for (char c : log_path) {
    if (c == '"' || c == '%' || c == '!' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
      return std::unexpected("the install log path " + std::string(log_path) +
                             " holds a character that cannot be passed safely to the elevated install");
  }
  return "$ErrorActionPreference = 'Stop'; $line = 'wsl.exe --install --no-distribution > \"' + " +
         powershell_single_quoted(log_path) +
         " + '\" 2>&1'; $p = Start-Process -FilePath 'cmd.exe' -ArgumentList '/c', $line -Verb RunAs -Wait -PassThru; "
         "exit $p.ExitCode";
}

process::Spec elevated_launcher(const std::string& script) {
  // Unlike every other program here, the launcher gets its console window.
  process::Spec spec{wsl::wsl_settings()->powershell_program, {"-NoProfile", "-NonInteractive", "-Command", script}};
  spec.no_window = false;
  spec.stdin_null = false;
  return spec;
}

std::expected<void, std::string> install_wsl_feature_elevated(core::AppHandle& app, const std::filesystem::path& log_path,
                                                              std::function<void()> launcher_ended) {
  // However this ends, the launcher's end is told once: at once, or by the
  // watch that outlives an install given up on.
  struct Tell {
    std::function<void()> ended;
    ~Tell() {
      if (ended) ended();
    }
  } tell{std::move(launcher_ended)};

  // A log that could not be removed is an old one until the install begins
  // it again: until then it is not read, so none of it passes for new.
  std::error_code ignored;
  std::filesystem::remove(log_path, ignored);
  struct OldLog {
    std::uintmax_t size;
    std::filesystem::file_time_type written;
  };
  std::optional<OldLog> old_log;
  {
    std::error_code ec;
    const auto size = std::filesystem::file_size(log_path, ec);
    const auto written = ec ? std::filesystem::file_time_type() : std::filesystem::last_write_time(log_path, ec);
    if (!ec) old_log = OldLog{size, written};
  }

  auto script = elevated_install_script(core::path_text(log_path));
  if (!script) return std::unexpected(script.error());
  const process::Spec spec = elevated_launcher(*script);
  auto error_stream = std::make_shared<wsl::SharedBytes>();
  auto launched = wsl::launch_process(spec, error_stream);
  if (!launched) return std::unexpected("could not start powershell.exe: " + launched.error());
  std::shared_ptr<wsl::Launched> launcher = std::move(*launched);

  // The log is read from where the last read ended, and each byte decoded
  // once; it counts against the output limit like any program's stream. A
  // log that shrank was begun again (truncated by the elevated cmd.exe): it
  // is read again from its start.
  wsl::LogBatches log(app, kWslLogEvent);
  StreamLineForwarder lines(log, /*keep_ends=*/true);
  std::uint64_t read_to = 0;
  bool over_limit = false;
  // Whether the log is there (the elevated part runs), and whether it grew.
  struct Read {
    bool exists = false;
    bool grew = false;
  };
  const auto read_new = [&]() -> Read {
    if (old_log) {
      std::error_code ec;
      const auto size = std::filesystem::file_size(log_path, ec);
      const auto written = ec ? std::filesystem::file_time_type() : std::filesystem::last_write_time(log_path, ec);
      if (!ec && size == old_log->size && written == old_log->written) return {};
      old_log.reset();
    }
    Read seen;
    for (;;) {
      // The log does not exist until the elevated cmd.exe runs.
      const auto ask = std::min<std::uint64_t>(kLogReadSize, core::limits::kProgramOutput - read_to);
      auto part = core::read_file_part(log_path, read_to, static_cast<std::size_t>(ask));
      if (!part) return seen;
      seen.exists = true;
      if (part->size < read_to) {
        lines = StreamLineForwarder(log, /*keep_ends=*/true);
        read_to = 0;
        continue;
      }
      if (read_to == core::limits::kProgramOutput) {
        over_limit = over_limit || part->size > read_to;
        return seen;
      }
      if (part->bytes.empty()) return seen;
      seen.grew = true;
      read_to += part->bytes.size();
      lines.add(part->bytes);
    }
  };
  // A long run: its idle limit counts from when the log appears (the
  // elevation prompt, answered) and from each time it grows; the ceiling
  // from the start. Past either the board stops waiting, but nothing is
  // ended: the elevated install is beyond its reach and may still finish,
  // so the launcher is watched until it exits and only then can another
  // install start.
  const auto settings = wsl::wsl_settings();
  const auto started = std::chrono::steady_clock::now();
  std::optional<std::chrono::steady_clock::time_point> last_growth;
  std::optional<std::string> given_up;
  process::Exit end;
  for (;;) {
    const Read seen = read_new();
    auto exited = launcher->try_wait();
    if (!exited) return std::unexpected("could not wait on powershell.exe: " + exited.error());
    if (*exited) {
      end = **exited;
      break;
    }
    const auto now = std::chrono::steady_clock::now();
    if (seen.grew || (seen.exists && !last_growth)) last_growth = now;
    if (now - started >= settings->long_run_ceiling) {
      given_up = "did not finish within " + core::limits::long_span_text(settings->long_run_ceiling);
      break;
    }
    if (last_growth && now - *last_growth >= settings->long_run_idle) {
      given_up = "has printed nothing for " + core::limits::long_span_text(settings->long_run_idle);
      break;
    }
    std::this_thread::sleep_for(kPollPause);
  }
  read_new();
  lines.finish();
  if (over_limit)
    log.add("board: the install log is over " + core::limits::size_text(core::limits::kProgramOutput) +
            "; the rest of it is not shown");
  if (given_up) {
    wsl::spawn_thread([launcher, ended = std::move(tell.ended)] {
      while (true) {
        auto exited = launcher->try_wait();
        if (!exited || *exited) break;
        std::this_thread::sleep_for(kPollPause);
      }
      launcher->join_reader();
      if (ended) ended();
    }).detach();
    return std::unexpected("the elevated WSL install " + *given_up +
                           "; it was not ended (the board cannot reach it) and may still finish, so another install "
                           "can start only once it has ended");
  }
  launcher->join_reader();

  if (end.code == 0) return {};
  std::string error_text;
  {
    std::lock_guard lock(error_stream->mutex);
    error_text = std::string(core::trim(wsl::decode_wsl_output(error_stream->bytes)));
  }
  return std::unexpected("the elevated WSL install exited " + process::exit_code_text(end, "a signal") + ": " + error_text);
}

}  // namespace board::wsl_bootstrap
