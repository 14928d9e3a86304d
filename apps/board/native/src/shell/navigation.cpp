/*
 * Builds the first page's address and judges where the view may go. A response is left to the
 * engine whatever its target, a navigation is allowed only within the app's origin, and a new
 * window is refused even for an app page.
 */
#include "shell/navigation.hpp"

#include <cstdio>
#include <string>

#include "shell/grants.hpp"

namespace board::shell {

std::string start_address(std::string_view url) { return std::string(kAppOrigin) + "/" + std::string(url); }

NavigationVerdict decide_navigation(NavigationKind kind, std::string_view target) {
  if (kind == NavigationKind::response) return NavigationVerdict::engine_default;
  if (kind == NavigationKind::navigation && is_local_app_url(target)) return NavigationVerdict::allow;
  return NavigationVerdict::refuse;
}

void report_refused_navigation(std::string_view target) {
  std::fprintf(stderr, "board: refused navigation to %s\n", std::string(target).c_str());
}

}  // namespace board::shell
