#pragma once
// What the shell runs once at start-up, and when a second launch or a deep
// link arrives.
#include <expected>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "core/app_handle.hpp"
#include "shell/deep_links.hpp"
#include "core/json.hpp"

namespace board::app {

inline constexpr std::string_view kDeepLinkEvent = "deep-link://new-url";

// Starts the WSL home bridge on a detached thread and registers the orlim:// scheme.
void setup_hook(core::AppHandle& app);

// The steps of the setup hook, replaceable in tests.
struct SetupSteps {
  std::function<void(core::AppHandle&)> bridge_thread;
  std::function<std::expected<void, std::string>()> register_schemes;
};
SetupSteps default_setup_steps();
// Returns once the bridge thread is started; the scheme registration runs on a
// thread of its own and the result is ready when it has ended.
std::shared_future<void> run_setup(core::AppHandle& app, const SetupSteps& steps);

// `args` are the second launch's arguments without the program's path. Any
// thread: the launch is carried out on the main loop, with the others that
// came before that loop's turn. Their deep links, in the order they came,
// become the current ones of `links` (skipped when null) and go to the page
// in one event; the window comes forward once.
void on_second_instance(core::AppHandle& app, shell::DeepLinks* links, const std::vector<std::string>& args,
                        const std::string& cwd);

// The listener of the deep-link event: a payload that is a list of absolute
// URLs brings the main window forward; anything else is ignored.
void on_deep_link(core::AppHandle& app, const Json& payload);

void focus_main_window(core::AppHandle& app);

// The deep link a launch carries: its only argument, when that is a URL of a
// deep-link scheme.
std::optional<std::string> deep_link_argument(const std::vector<std::string>& args);

}  // namespace board::app
