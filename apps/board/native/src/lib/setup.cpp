/*
 * Reacts to a second launch by passing on its deep link, if it has one, and bringing the main
 * window forward.
 */
#include "lib/setup.hpp"

#include <cstdio>

namespace board::lib {

void setup_hook(shell::AppHandle&) {}

void on_second_instance(shell::AppHandle& app, const std::vector<std::string>& args, const std::string&) {
  // A single argument that is an orlim:// link is forwarded as a deep link.
  if (args.size() == 1 && args.front().starts_with("orlim://"))
    app.emit("deep-link://new-url", Json::array({args.front()}));
  // Runs for every second launch, with or without a link.
  focus_main_window(app);
}

void focus_main_window(shell::AppHandle& app) {
  auto* window = app.main_window();
  if (!window) {
    std::fprintf(stderr, "board: no main window to focus\n");
    return;
  }
  // Each step is tried even if the one before failed, and a failure is only logged, so a window
  // that cannot be unminimized is still asked to take focus.
  if (auto r = window->show(); !r) std::fprintf(stderr, "board: could not show the main window: %s\n", r.error().c_str());
  if (auto r = window->unminimize(); !r)
    std::fprintf(stderr, "board: could not unminimize the main window: %s\n", r.error().c_str());
  if (auto r = window->set_focus(); !r)
    std::fprintf(stderr, "board: could not focus the main window: %s\n", r.error().c_str());
}

}  // namespace board::lib
