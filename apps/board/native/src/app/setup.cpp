#include "app/setup.hpp"

#include <algorithm>
#include <cstdio>
#include <future>
#include <memory>
#include <system_error>
#include <thread>

#include "app/absolute_url.hpp"
#include "app/scheme_registration.hpp"
#include "core/fatal.hpp"
#include "wsl/wsl_bridge.hpp"

namespace board::app {

SetupSteps default_setup_steps() {
  return SetupSteps{wsl::wsl_bridge_thread, [] { return register_url_schemes(kDeepLinkSchemes); }};
}

void setup_hook(core::AppHandle& app) { run_setup(app, default_setup_steps()); }

std::shared_future<void> run_setup(core::AppHandle& app, const SetupSteps& steps) {
  // The handle outlives the thread: the shell keeps it until the process ends.
  core::AppHandle* handle = &app;
  try {
    std::thread([handle, body = steps.bridge_thread] { core::guard_thread_entry([&] { body(*handle); }); }).detach();
  } catch (const std::system_error&) {
    core::fatal("failed to spawn thread");
  }
  // The deep-link event is emitted natively only by on_second_instance, which
  // calls on_deep_link itself; there is nothing to subscribe here.

  // The registration runs desktop tools that may take a while; the window
  // does not wait for them.
  auto done = std::make_shared<std::promise<void>>();
  std::shared_future<void> finished = done->get_future().share();
  const auto register_schemes = [done, body = steps.register_schemes] {
    core::guard_thread_entry([&] {
      if (auto registered = body(); !registered)
        std::fprintf(stderr, "board: could not register the orlim:// scheme: %s\n", registered.error().c_str());
    });
    done->set_value();
  };
  try {
    std::thread(register_schemes).detach();
  } catch (const std::system_error&) {
    register_schemes();
  }
  return finished;
}

std::optional<std::string> deep_link_argument(const std::vector<std::string>& args) {
  if (args.size() != 1) return std::nullopt;
  const auto scheme = absolute_url_scheme(args.front());
  if (!scheme || std::ranges::find(kDeepLinkSchemes, *scheme) == std::end(kDeepLinkSchemes)) return std::nullopt;
  return args.front();
}

void on_second_instance(core::AppHandle& app, shell::DeepLinks* links, const std::vector<std::string>& args,
                        const std::string&) {
  if (auto url = links ? deep_link_argument(args) : std::nullopt) {
    links->set_current({*url});
    const Json urls = Json::array({*url});
    app.emit(kDeepLinkEvent, urls);
    on_deep_link(app, urls);
  }
  focus_main_window(app);
}

void on_deep_link(core::AppHandle& app, const Json& payload) {
  if (!payload.is_array()) return;
  for (const auto& url : payload)
    if (!url.is_string() || !absolute_url_scheme(url.get_ref<const std::string&>())) return;
  focus_main_window(app);
}

void focus_main_window(core::AppHandle& app) {
  core::MainWindow* window = app.main_window();
  if (!window) {
    std::fprintf(stderr, "board: no main window to focus\n");
    return;
  }
  // Each step is tried whatever became of the one before.
  if (auto r = window->unminimize(); !r)
    std::fprintf(stderr, "board: could not unminimize the main window: %s\n", r.error().c_str());
  if (auto r = window->show(); !r)
    std::fprintf(stderr, "board: could not show the main window: %s\n", r.error().c_str());
  if (auto r = window->set_focus(); !r)
    std::fprintf(stderr, "board: could not focus the main window: %s\n", r.error().c_str());
}

}  // namespace board::app
