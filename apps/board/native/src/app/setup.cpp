#include "app/setup.hpp"

#include <algorithm>
#include <cstdio>
#include <future>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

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

namespace {

// Second launches arrive on the listener's thread; their links wait here and
// reach the page together, once per turn of the main loop, however many came.
struct WaitingLaunches {
  std::mutex mutex;
  std::vector<std::string> links;
  bool posted = false;
};

WaitingLaunches& waiting_launches() {
  static WaitingLaunches waiting;
  return waiting;
}

void deliver_second_launches(core::AppHandle& app, shell::DeepLinks* links) {
  std::vector<std::string> urls;
  {
    auto& waiting = waiting_launches();
    std::lock_guard lock(waiting.mutex);
    urls = std::exchange(waiting.links, {});
    waiting.posted = false;
  }
  if (links && !urls.empty()) {
    links->set_current(urls);
    const Json payload = urls;
    app.emit(kDeepLinkEvent, payload);
    on_deep_link(app, payload);
  }
  focus_main_window(app);
}

}  // namespace

void on_second_instance(core::AppHandle& app, shell::DeepLinks* links, const std::vector<std::string>& args,
                        const std::string&) {
  bool post = false;
  {
    auto& waiting = waiting_launches();
    std::lock_guard lock(waiting.mutex);
    if (auto url = links ? deep_link_argument(args) : std::nullopt) waiting.links.push_back(std::move(*url));
    post = !std::exchange(waiting.posted, true);
  }
  if (post) app.run_on_main([&app, links] { deliver_second_launches(app, links); });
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
