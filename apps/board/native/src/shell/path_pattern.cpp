#include "shell/path_pattern.hpp"

#include <system_error>

#include "shell/path_resolve.hpp"

namespace board::shell {

namespace fs = std::filesystem;

fs::path normalise_path(const fs::path& p) {
  if (auto resolved = resolve_path(p.native(), true)) return *resolved;
  // Only the board's own patterns and folders get here: judge them as written.
  std::error_code ec;
  fs::path abs = p.is_absolute() ? p : fs::absolute(p, ec);
  auto text = abs.lexically_normal().native();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return fs::path(text);
}

// Both sides are normalised (no ".", "..", repeated or trailing '/'), so
// comparing the texts is comparing the parts, without taking either apart.
bool PathPattern::matches(const fs::path& normalised) const {
  const std::string& b = base.native();
  const std::string& p = normalised.native();
  if (!below) return p == b;
  if (p.size() <= b.size() || p.compare(0, b.size(), b) != 0) return false;
  return b.ends_with('/') || p[b.size()] == '/';
}

PathPattern compile_pattern(std::string_view pattern, const fs::path& home) {
  std::string text(pattern);
  PathPattern out;
  if (text.size() >= 3 && text.ends_with("/**")) {
    out.below = true;
    text.resize(text.size() - 3);
  }
  if (text.starts_with("$HOME")) text = home.string() + text.substr(5);
  out.base = normalise_path(fs::path(text));
  return out;
}

}  // namespace board::shell
