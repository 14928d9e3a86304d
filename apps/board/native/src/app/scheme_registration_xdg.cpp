// Scheme registration through a freedesktop desktop entry.
#if !defined(_WIN32)
#include <unistd.h>

#include <vector>

#include "core/env.hpp"
#include "core/file_reader.hpp"
#include "core/file_writer.hpp"
#include "core/input_limits.hpp"
#include "app/scheme_registration.hpp"
#include "process/runner.hpp"

namespace board::app {

namespace fs = std::filesystem;

namespace {

// The characters the desktop-entry rules reserve: an argument holding one
// must be quoted.
constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";

// One argument of an Exec line, quoted only when it holds a reserved
// character: xdg-open's generic mode takes the first word of Exec as it
// stands, quotes included. Readers undo the value escapes ("\\" for a
// backslash) before the quoting, so a quoted '"', '`' or '$' is written
// "\\" + c and a backslash as four of them; '%' doubles either way.
std::expected<std::string, std::string> exec_argument(std::string_view arg) {
  for (char c : arg)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return std::unexpected("the path holds a control character");
  if (arg.find_first_of(kReserved) == std::string_view::npos) {
    std::string out;
    for (char c : arg) out += c == '%' ? std::string("%%") : std::string(1, c);
    return out;
  }
  std::string out = "\"";
  for (char c : arg) {
    if (c == '"' || c == '`' || c == '$') {
      out += "\\\\";
      out += c;
    } else if (c == '\\') {
      out += "\\\\\\\\";
    } else if (c == '%') {
      out += "%%";
    } else {
      out += c;
    }
  }
  out += '"';
  return out;
}

std::expected<fs::path, std::string> data_home() {
  // A relative XDG_DATA_HOME is invalid and is ignored, as the base-directory rules say.
  if (auto v = core::env_non_empty("XDG_DATA_HOME"); v && fs::path(*v).is_absolute()) return fs::path(*v);
  if (auto home = core::env_non_empty("HOME")) return fs::path(*home) / ".local" / "share";
  return std::unexpected("neither XDG_DATA_HOME nor HOME is set");
}

// The program's path when it is an executable file on PATH.
std::optional<fs::path> find_on_path(std::string_view name) {
  auto path = core::env_non_empty("PATH");
  if (!path) return std::nullopt;
  std::string_view rest = *path;
  while (true) {
    const auto colon = rest.find(':');
    const std::string_view dir = rest.substr(0, colon);
    if (!dir.empty()) {
      const fs::path candidate = fs::path(dir) / name;
      std::error_code ec;
      if (fs::is_regular_file(candidate, ec) && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    if (colon == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(colon + 1);
  }
}

std::expected<void, std::string> run_tool(const fs::path& program, std::vector<std::string> args) {
  const std::string name = program.filename().string();
  process::Spec spec{program.string(), std::move(args)};
  spec.time_limit = process::answer_limit(core::limits::kAnswerTime);
  auto ran = process::run_program(spec);
  if (ran && ran->end.limited == process::Limited::timed_out)
    return std::unexpected(name + " " + core::limits::no_answer_text(core::limits::kAnswerTime));
  if (!ran) return std::unexpected("could not run " + name + ": " + ran.error());
  if (ran->end.code && *ran->end.code == 0) return {};
  std::string why = ran->end.code ? "exited " + std::to_string(*ran->end.code)
                              : "was ended by signal " + std::to_string(ran->end.signal.value_or(0));
  std::string detail = ran->err;
  while (!detail.empty() && (detail.back() == '\n' || detail.back() == '\r')) detail.pop_back();
  return std::unexpected(name + " " + why + (detail.empty() ? "" : ": " + detail));
}

std::expected<void, std::string> write_file(const fs::path& file, const std::string& text) {
  auto written = core::write_file_atomically(file, text);
  if (!written) return std::unexpected("could not write " + file.string() + ": " + written.error().text);
  return {};
}

}  // namespace

std::expected<std::string, std::string> desktop_entry_text(const fs::path& executable,
                                                           std::span<const std::string_view> schemes) {
  auto exec = exec_argument(executable.string());
  if (!exec) return std::unexpected("cannot name " + executable.string() + " in a desktop entry: " + exec.error());
  std::string mime;
  for (auto scheme : schemes) mime += "x-scheme-handler/" + std::string(scheme) + ";";
  std::string text = "[Desktop Entry]\nType=Application\nName=Orlim\n";
  text += "Exec=" + *exec + " %u\n";
  text += "Terminal=false\nNoDisplay=true\n";
  text += "MimeType=" + mime + "\n";
  return text;
}

namespace {

std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    lines.push_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

}  // namespace

bool is_former_handler_entry(std::string_view text, std::span<const std::string_view> schemes) {
  // The text this board writes, line for line, with any Exec line.
  const auto expected = desktop_entry_text("/", schemes);
  if (!expected) return false;
  const auto want = lines_of(*expected);
  const auto have = lines_of(text);
  if (want.size() != have.size()) return false;
  for (std::size_t i = 0; i < want.size(); ++i) {
    if (want[i].starts_with("Exec=")) {
      if (!have[i].starts_with("Exec=") || !have[i].ends_with(" %u") || have[i].size() <= 8) return false;
    } else if (want[i] != have[i]) {
      return false;
    }
  }
  return true;
}

std::expected<void, std::string> register_url_schemes(std::span<const std::string_view> schemes) {
  std::error_code ec;
  const fs::path executable = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return std::unexpected("could not find the board's executable: " + ec.message());
  auto text = desktop_entry_text(executable, schemes);
  if (!text) return std::unexpected(text.error());

  auto data = data_home();
  if (!data) return std::unexpected(data.error());
  const fs::path applications = *data / "applications";
  fs::create_directories(applications, ec);
  if (ec) return std::unexpected("could not create " + applications.string() + ": " + ec.message());
  if (auto written = write_file(applications / kDesktopEntryName, *text); !written) return written;
  // An earlier board wrote its handler under the package's name; only that exact entry goes.
  const fs::path former = applications / kPackageEntryName;
  if (auto old_text = core::read_own_file(former, core::limits::kDesktopEntry))
    if (is_former_handler_entry(*old_text, schemes)) fs::remove(former, ec);

  if (auto tool = find_on_path("update-desktop-database"))
    if (auto ran = run_tool(*tool, {applications.string()}); !ran) return ran;
  if (auto tool = find_on_path("xdg-mime")) {
    for (auto scheme : schemes)
      if (auto ran =
              run_tool(*tool, {"default", std::string(kDesktopEntryName), "x-scheme-handler/" + std::string(scheme)});
          !ran)
        return ran;
  }
  return {};
}

}  // namespace board::app
#endif
