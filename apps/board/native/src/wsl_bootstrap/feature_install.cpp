#include "wsl_bootstrap/feature_install.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>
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

void log_lines(wsl::LogBatches& log, std::vector<std::string> lines) {
  for (auto& line : lines) log.add(std::move(line));
}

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

std::expected<void, std::string> install_wsl_feature_elevated(core::AppHandle& app,
                                                              const std::filesystem::path& log_path) {
  std::error_code ignored;
  std::filesystem::remove(log_path, ignored);

  auto script = elevated_install_script(core::path_text(log_path));
  if (!script) return std::unexpected(script.error());
  const process::Spec spec = elevated_launcher(*script);
  auto error_stream = std::make_shared<wsl::SharedBytes>();
  auto launched = wsl::launch_process(spec, error_stream);
  if (!launched) return std::unexpected("could not start powershell.exe: " + launched.error());

  // The log is read from where the last read ended, and each byte decoded
  // once; it counts against the output limit like any program's stream. A
  // log that shrank was begun again (an old one that could not be removed,
  // truncated by the elevated cmd.exe): it is read again from its start.
  wsl::LogBatches log(app, kWslLogEvent);
  wsl::OutputLines lines;
  std::uint64_t read_to = 0;
  bool over_limit = false;
  const auto read_new = [&] {
    for (;;) {
      // The log does not exist until the elevated cmd.exe runs.
      const auto ask = std::min<std::uint64_t>(kLogReadSize, core::limits::kProgramOutput - read_to);
      auto part = core::read_file_part(log_path, read_to, static_cast<std::size_t>(ask));
      if (!part) return;
      if (part->size < read_to) {
        lines = wsl::OutputLines();
        read_to = 0;
        continue;
      }
      if (read_to == core::limits::kProgramOutput) {
        over_limit = over_limit || part->size > read_to;
        return;
      }
      if (part->bytes.empty()) return;
      read_to += part->bytes.size();
      log_lines(log, lines.add(part->bytes));
    }
  };
  // Past the time limit the launcher is ended (the elevated cmd.exe it
  // started is beyond the board's reach) and the install fails.
  const auto time_limit = wsl::wsl_settings()->long_run_time;
  const auto deadline = std::chrono::steady_clock::now() + time_limit;
  bool late = false;
  process::Exit end;
  for (;;) {
    read_new();
    auto exited = (*launched)->try_wait();
    if (!exited) return std::unexpected("could not wait on powershell.exe: " + exited.error());
    if (*exited) {
      end = **exited;
      break;
    }
    if (!late && std::chrono::steady_clock::now() >= deadline) {
      late = true;
      (*launched)->stop();
    }
    std::this_thread::sleep_for(late ? kPollPause / 10 : kPollPause);
  }
  read_new();
  log_lines(log, lines.finish());
  if (over_limit)
    log.add("board: the install log is over " + core::limits::size_text(core::limits::kProgramOutput) +
            "; the rest of it is not shown");
  (*launched)->join_reader();
  if (late) return std::unexpected("the elevated WSL install " + wsl::time_limit_text(time_limit));

  if (end.code == 0) return {};
  std::string error_text;
  {
    std::lock_guard lock(error_stream->mutex);
    error_text = std::string(core::trim(wsl::decode_wsl_output(error_stream->bytes)));
  }
  return std::unexpected("the elevated WSL install exited " + process::exit_code_text(end, "a signal") + ": " + error_text);
}

}  // namespace board::wsl_bootstrap
