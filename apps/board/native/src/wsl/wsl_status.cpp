#include "wsl/wsl_status.hpp"

#include <mutex>
#include <optional>
#include <shared_mutex>

#include "core/path_text.hpp"
#include "wsl/wsl_run.hpp"
#include "wsl/wsl_settings.hpp"
#include "core/text.hpp"
#include "wsl/bootstrap_record.hpp"
#include "wsl/output_decoding.hpp"

#include "core/home_config.hpp"

namespace board::wsl {

namespace {

constexpr std::string_view kDistroVariable = "ORLIM_WSL_DISTRO";
constexpr std::string_view kLocalhostPrefix = "\\\\wsl.localhost\\";
constexpr std::string_view kDollarPrefix = "\\\\wsl$\\";

std::shared_mutex status_lock;
std::optional<WslBridgeRecord> status_cache;

// The trimmed value, when there is one that is not blank.
std::optional<std::string> not_blank(const std::optional<std::string>& value) {
  if (!value) return std::nullopt;
  const std::string_view t = core::trim(*value);
  if (t.empty()) return std::nullopt;
  return std::string(t);
}

// The default distribution's line of `wsl.exe --list --verbose` ("* Ubuntu
// Running 2"). Any failure just moves on to the next source.
std::optional<std::string> listed_default_distro() {
  auto run = capture_process(wsl_process({"--list", "--verbose"}));
  if (!run || run->end.code != 0) return std::nullopt;
  const std::string text = decode_wsl_output(run->out);
  for (auto line : core::split_lines(text)) {
    line = core::trim(line);
    if (!line.starts_with('*')) continue;
    const std::string_view name = core::first_word(core::trim(line.substr(1)));
    if (is_usable_distro_name(name)) return std::string(name);
    return std::nullopt;
  }
  return std::nullopt;
}

// A computed record, and whether it may be kept: one that says a question
// did not answer is not, so the next call asks again.
struct Computed {
  WslBridgeRecord record;
  bool keep = true;
};

Computed unavailable(const CaptureError& error) { return {WslUnavailable{error.text}, !error.unanswered}; }

// The name, or the record that ends the probe.
using Choice = std::variant<std::string, Computed>;

Choice choose_distro() {
  const auto settings = wsl_settings();
  if (auto name = not_blank(wsl_env(kDistroVariable.data()))) return *name;
  if (auto home = settings->orlim_home ? settings->orlim_home() : std::nullopt)
    if (auto name = not_blank(core::home_config_env(*home, kDistroVariable))) return *name;
  if (auto name = recorded_distro()) return *name;
  if (auto name = listed_default_distro()) return *name;

  auto answer = run_wsl_capture({"-e", "sh", "-lc", "echo \"$WSL_DISTRO_NAME\""});
  if (!answer) return unavailable(answer.error());
  const std::string_view name = core::first_non_blank_line(*answer);
  if (!is_usable_distro_name(name))
    return Computed{
        WslUnavailable{"no default WSL distro answered; set " + std::string(kDistroVariable) + " to name one"}};
  return std::string(name);
}

Computed compute() {
  const auto settings = wsl_settings();
  if (!settings->is_windows) return {WslNotWindows{}};

  Choice choice = choose_distro();
  if (auto* ended = std::get_if<Computed>(&choice)) return *ended;
  const std::string distro = std::get<std::string>(choice);
  // Only a name from the environment or config.json can get here unchecked.
  if (!is_usable_distro_name(distro))
    return {WslUnavailable{std::string(kDistroVariable) + " names \"" + distro + "\", which is not a usable WSL distro name"}};

  auto printed = run_wsl_capture(wsl_exec_args(distro, "sh", {"-lc", "echo \"${ORLIM_HOME:-$HOME/.orlim}\""}));
  if (!printed) return unavailable(printed.error());
  auto linux_home = first_output_line(*printed);
  // The home widens the fs scope, so only a plain absolute path counts.
  if (!linux_home || !is_normalised_linux_path(*linux_home))
    return {WslUnavailable{"the \"" + distro + "\" distro printed no orlim home path"}};

  // The home is UTF-8 text: on Windows a path made from the plain string would read it in the ANSI code page.
  auto is_dir = [&](const std::string& p) { return settings->is_directory && settings->is_directory(core::text_path(p)); };
  std::string windows_home = distro_unc_path(kLocalhostPrefix, distro, *linux_home);
  if (!is_dir(windows_home)) {
    std::string other = distro_unc_path(kDollarPrefix, distro, *linux_home);
    if (is_dir(other)) windows_home = std::move(other);
  }
  const bool ready = is_dir(windows_home);
  return {WslHome{ready, distro, *linux_home, windows_home}};
}

}  // namespace

std::string_view wsl_bridge_kind(const WslBridgeRecord& record) {
  if (std::holds_alternative<WslNotWindows>(record)) return "notWindows";
  if (std::holds_alternative<WslUnavailable>(record)) return "unavailable";
  return std::get<WslHome>(record).ready ? "ready" : "homeMissing";
}

Json wsl_bridge_record_json(const WslBridgeRecord& record) { return Json::parse(wsl_bridge_record_ordered(record).dump()); }

OrderedJson wsl_bridge_record_ordered(const WslBridgeRecord& record) {
  OrderedJson out = {{"kind", wsl_bridge_kind(record)}};
  if (auto* u = std::get_if<WslUnavailable>(&record)) out["reason"] = u->reason;
  if (auto* h = std::get_if<WslHome>(&record)) {
    out["distro"] = h->distro;
    out["linuxHome"] = h->linux_home;
    out["windowsHome"] = h->windows_home;
  }
  return out;
}

WslBridgeRecord probe_wsl_bridge() {
  {
    std::shared_lock read(status_lock);
    if (status_cache) return *status_cache;
  }
  std::unique_lock write(status_lock);
  if (status_cache) return *status_cache;
  // Held across every run, so waiting callers get this record instead of
  // probing again. A fatal error unwinds through the lock and caches nothing;
  // nor does a question that did not answer: "Check again" asks it again.
  Computed computed = compute();
  if (computed.keep) status_cache = computed.record;
  return computed.record;
}

void reset_wsl_bridge() {
  std::unique_lock write(status_lock);
  status_cache.reset();
}

bool is_normalised_linux_path(std::string_view path) {
  if (!path.starts_with('/')) return false;
  for (char c : path)
    if (c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
  std::string_view rest = path.substr(1);
  while (!rest.empty()) {
    const auto slash = rest.find('/');
    const std::string_view part = rest.substr(0, slash);
    if (part == "." || part == "..") return false;
    if (slash == std::string_view::npos) break;
    if (part.empty()) return false;
    rest.remove_prefix(slash + 1);
  }
  return true;
}

std::string distro_unc_path(std::string_view prefix, std::string_view distro, std::string_view linux_path) {
  std::string out;
  out.reserve(prefix.size() + distro.size() + linux_path.size());
  out.append(prefix).append(distro);
  for (char c : linux_path) out.push_back(c == '/' ? '\\' : c);
  return out;
}

}  // namespace board::wsl
