/*
 * Translates Windows paths into a distribution's Linux paths and uses that to place the bundled
 * tool. A path under the distribution's own share is rewritten as text; any other goes through a
 * process-wide cache and, on a miss, a wslpath run. cli_in_distro first takes the distribution
 * from the bridge record, then sends the tool's path through the same translation, so both calls
 * can block.
 */
#include "wsl/wsl_path.hpp"

#include <map>
#include <mutex>
#include <optional>

#include "core/path_text.hpp"
#include "wsl/wsl_run.hpp"
#include "wsl/wsl_status.hpp"

namespace board::wsl {

namespace {

std::mutex cache_mutex;
std::map<std::string, std::string>& translations() {
  static std::map<std::string, std::string> cache;
  return cache;
}

// The NUL keeps the two parts apart: without it, distro "a" with path "bc" and distro "ab" with
// path "c" would share an entry.
std::string cache_key(std::string_view distro, std::string_view path) {
  std::string key(distro);
  key.push_back('\0');
  key.append(path);
  return key;
}

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool starts_with_ascii_nocase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (ascii_lower(text[i]) != ascii_lower(prefix[i])) return false;
  return true;
}

// Empty when the name is not usable or the path is not below the share; the caller then asks
// wslpath. The share root without a closing backslash does not match either.
std::optional<std::string> inside_distro(std::string_view distro, std::string_view path) {
  if (!is_usable_distro_name(distro)) return std::nullopt;
  for (std::string_view prefix : {std::string_view("\\\\wsl.localhost\\"), std::string_view("\\\\wsl$\\")}) {
    const std::string p = std::string(prefix) + std::string(distro) + "\\";
    if (!starts_with_ascii_nocase(path, p)) continue;
    // Starts at the prefix's last backslash, which becomes the leading slash: for
    // \\wsl$\Ubuntu\home\me the prefix has 14 characters, the rest from offset 13 is \home\me, and
    // the result is /home/me.
    std::string rest(path.substr(p.size() - 1));
    for (char& c : rest)
      if (c == '\\') c = '/';
    return rest;
  }
  return std::nullopt;
}

}  // namespace

std::expected<std::string, std::string> to_distro_path(std::string_view distro, std::string_view windows_path) {
  if (auto direct = inside_distro(distro, windows_path)) return *direct;
  const std::string key = cache_key(distro, windows_path);
  {
    std::lock_guard lock(cache_mutex);
    if (auto it = translations().find(key); it != translations().end()) return it->second;
  }
  // The lock is not held while wslpath runs; two misses may both ask.
  auto printed = run_wsl_capture(wsl_exec_args(distro, "wslpath", {"-u", std::string(windows_path)}));
  // Failures return before the store below, so the next call for the same path asks again.
  if (!printed) return std::unexpected(printed.error().text);
  auto line = first_output_line(*printed);
  if (!line)
    return std::unexpected("wslpath could not translate " + std::string(windows_path) + " for \"" +
                           std::string(distro) + "\"");
  std::lock_guard lock(cache_mutex);
  translations()[key] = *line;
  return *line;
}

std::expected<WslCliTarget, std::string> cli_in_distro(const std::filesystem::path& tool) {
  const WslBridgeRecord record = probe_wsl_bridge();
  if (std::holds_alternative<WslNotWindows>(record))
    return std::unexpected(
        "the WSL bridge reported that this is not Windows while running on Windows, so Orlim cannot tell where its "
        "Linux payload should run");
  if (auto* u = std::get_if<WslUnavailable>(&record))
    return std::unexpected(
        "the Orlim payload on Windows is a Linux binary and no WSL distro answered, so there is nowhere to run it: " +
        u->reason + ". Install a WSL2 distro, or set ORLIM_WSL_DISTRO to name the one Orlim should use.");
  // The two returns above leave the home record as the case expected here. Its ready flag is not
  // consulted.
  const std::string distro = std::get<WslHome>(record).distro;
  const std::string shown = core::path_text(tool);
  // Checked before translating, since a text that lost characters would name a different file; the
  // lossy form serves only the message.
  if (!core::path_is_unicode(tool))
    return std::unexpected("the path to the bundled Orlim CLI (" + shown +
                           ") is not valid Unicode, so it cannot be translated for the \"" + distro + "\" distro");
  auto program = to_distro_path(distro, shown);
  if (!program)
    return std::unexpected("could not translate " + shown + " for the \"" + distro + "\" distro: " + program.error());
  return WslCliTarget{distro, *program};
}

}  // namespace board::wsl
