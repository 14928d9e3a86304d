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

// Files the Windows shell would run rather than open.
constexpr std::array<std::string_view, 11> kWindowsRunnable = {".exe", ".bat", ".cmd", ".com", ".lnk", ".ps1",
                                                               ".vbs", ".js",  ".msi", ".scr", ".pif"};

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
  if (platform == OpenPlatform::windows) {
    const std::string ext = ascii_lower(path.extension().string());
    if (std::ranges::find(kWindowsRunnable, ext) != kWindowsRunnable.end()) return "it is a program or a script";
    return std::nullopt;
  }
  constexpr auto any_exec = fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
  if (fs::is_regular_file(status) && (status.permissions() & any_exec) != fs::perms::none) return "it is executable";
  if (platform == OpenPlatform::freedesktop) {
    // The desktop's opener starts the program a launcher names, and runs a script.
    for (const fs::path* p : {&path, &target})
      if (ascii_lower(p->extension().string()) == ".desktop") return "it is a desktop launcher";
    if (head.starts_with("#!")) return "it is a script";
  }
  return std::nullopt;
}

std::expected<void, std::string> open_with_shell(const OpenPlan& plan) {
  if (const auto* program = std::get_if<ProgramPlan>(&plan)) return run_opener_program(*program);
  return shell_execute_open(std::get<ShellPlan>(plan));
}

}  // namespace board::opener
