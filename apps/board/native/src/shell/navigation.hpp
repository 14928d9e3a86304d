#pragma once
// Where the main view may go: it never leaves the app's origin.
#include <string>
#include <string_view>

namespace board::shell {

enum class NavigationKind {
  navigation,  // the view itself would load `target`
  new_window,  // the page asks for a window of its own
  response,    // a response arrived for a load already allowed
};

enum class NavigationVerdict {
  engine_default,  // the web engine's own handling
  allow,
  refuse,
};

// The main window's first page: `url` is a path of the app's origin.
std::string start_address(std::string_view url);

NavigationVerdict decide_navigation(NavigationKind kind, std::string_view target);

// The line on standard error for a refused navigation.
void report_refused_navigation(std::string_view target);

}  // namespace board::shell
