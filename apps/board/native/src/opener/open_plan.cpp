#include "opener/open_plan.hpp"

#include <algorithm>
#include <array>

namespace board::opener {

namespace fs = std::filesystem;

namespace {

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Files the Windows shell (or Wine) would run rather than open.
constexpr std::array<std::string_view, 12> kWindowsRunnable = {".exe", ".bat", ".cmd", ".com", ".lnk", ".ps1",
                                                               ".vbs", ".js",  ".msi", ".scr", ".pif", ".jar"};

// A desktop entry as the desktop reads one, whatever its name: after a byte
// order mark, blank lines and comments, the first group is "[Desktop Entry]".
bool is_desktop_entry(std::string_view head) {
  if (head.starts_with("\xEF\xBB\xBF")) head.remove_prefix(3);
  while (!head.empty()) {
    const auto end = head.find('\n');
    std::string_view line = head.substr(0, end);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t' || line.front() == '\r'))
      line.remove_prefix(1);
    if (!line.empty() && line.front() != '#') return line.starts_with("[Desktop Entry]");
    if (end == std::string_view::npos) break;
    head.remove_prefix(end + 1);
  }
  return false;
}

}  // namespace

OpenPlatform build_platform() {
#if defined(_WIN32)
  return OpenPlatform::windows;
#elif defined(__APPLE__)
  return OpenPlatform::macos;
#else
  return OpenPlatform::freedesktop;
#endif
}

bool allowed_url_scheme(std::string_view url) {
  const auto colon = url.find(':');
  if (colon == std::string_view::npos) return false;
  const std::string scheme = ascii_lower(url.substr(0, colon));
  return scheme == "tel" || scheme == "http" || scheme == "https" || scheme == "mailto";
}

OpenPlan plan_open(OpenPlatform platform, std::string_view target) {
  switch (platform) {
    case OpenPlatform::windows:
      return ShellPlan{std::string(target)};
    case OpenPlatform::macos:
      return ProgramPlan{"/usr/bin/open", {std::string(target)}};
    case OpenPlatform::freedesktop:
      break;
  }
  return ProgramPlan{"xdg-open", {std::string(target)}};
}

std::string path_target(OpenPlatform platform, std::string_view path) {
  if (platform == OpenPlatform::windows || path.starts_with('/')) return std::string(path);
  return "./" + std::string(path);
}

std::optional<std::string> refusal_reason(OpenPlatform platform, const fs::path& path, const fs::file_status& status,
                                          std::string_view head, const fs::path& target) {
  if (fs::is_directory(status)) return std::nullopt;
  const bool unix_like = platform != OpenPlatform::windows;
  constexpr auto any_exec = fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
  if (unix_like && fs::is_regular_file(status) && (status.permissions() & any_exec) != fs::perms::none)
    return "it is executable";
  // Every platform: where Wine is set up, the desktop's opener runs Windows
  // programs too. The name and the file a link leads to both count.
  for (const fs::path* p : {&path, &target}) {
    const std::string ext = ascii_lower(p->extension().string());
    if (platform == OpenPlatform::freedesktop && ext == ".desktop") return "it is a desktop launcher";
    // Java starts an archive like this as a program.
    if (unix_like && ext == ".jar") return "it is a program archive";
    if (std::ranges::find(kWindowsRunnable, ext) != kWindowsRunnable.end()) return "it is a program or a script";
  }
  if (platform == OpenPlatform::freedesktop) {
    // The desktop's opener starts the program a launcher names, and runs a script.
    if (is_desktop_entry(head)) return "it is a desktop launcher";
    if (head.starts_with("#!")) return "it is a script";
  }
  return std::nullopt;
}

std::expected<void, std::string> open_with_shell(const OpenPlan& plan) {
  if (const auto* program = std::get_if<ProgramPlan>(&plan)) return run_opener_program(*program);
  return shell_execute_open(std::get<ShellPlan>(plan));
}

}  // namespace board::opener
