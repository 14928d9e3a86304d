// An IPC message as a hostile page could post it, decoded and routed through
// the grants to the plug-ins and commands that touch only the fake home
// (no programs, no network, no desktop services). Every call must get
// exactly one reply, and every reply must serialise to UTF-8.
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <memory>
#include <set>
#include <string>

#include "app/dispatcher.hpp"
#include "core/env.hpp"
#include "core/app_handle.hpp"
#include "shell/deep_links.hpp"
#include "shell/fs_scope.hpp"
#include "shell/grants.hpp"
#include "shell/ipc_message.hpp"
#include "core/json_reader.hpp"
#include "shell/plugins/plugins.hpp"
#include "shell/router.hpp"
#include "shell/runtime.hpp"

namespace fs = std::filesystem;
using namespace board;
using namespace board::core;
using namespace board::shell;

namespace {

// Stands in for the running app: there is no window or resource folder, and whatever a plug-in
// emits or sends on a channel is checked as text on the spot.
class FuzzApp final : public AppHandle {
 public:
  explicit FuzzApp(const fs::path& home) : scope_(FsScope::standard(home)) {}
  void emit(std::string_view, const Json& payload) override { check(json_text(payload)); }
  void send_channel(std::uint64_t, const Json& message) override { check(json_text(message)); }
  // There is no main loop here to queue work on, so it runs at once on the calling thread.
  void run_on_main(std::function<void()> work) override { work(); }
  std::expected<fs::path, std::string> resource_dir() const override { return std::unexpected("none"); }
  FsScope& fs_scope() override { return scope_; }
  Runtime& runtime() override { return Runtime::global(); }
  MainWindow* main_window() override { return nullptr; }
  void restart() override {}

  // Aborting is how a broken property is reported: the fuzzer keeps the input that led to it.
  static void check(const std::string& text) {
    if (!core::is_valid_utf8(text)) std::abort();
  }

 private:
  FsScope scope_;
};

// The board's own commands that answer from the fake home and environment only.
bool safe_commands(Invocation& call, AppHandle& app) {
  static const std::set<std::string> safe = {"orlim_root",          "orlim_platform",  "orlim_use_binaries",
                                             "orlim_daemon_port_override", "orlim_has_bundled_cli",
                                             "orlim_wsl_record",    "orlim_wsl_save_record"};
  // The list is tested before the board's handler is called, so a command outside it never runs.
  if (!safe.contains(call.command)) return false;
  return app::invoke_handler(call, app);
}

struct World {
  fs::path home;
  FuzzApp app;
  Router router;
};

// Made on the first input and kept for all later ones, so files left by one input are still there
// for the next. The folder is removed at exit.
World& world() {
  static World* w = [] {
    char name[] = "/tmp/fuzz-ipc-XXXXXX";
    if (!::mkdtemp(name)) std::abort();
    // Static because the exit handler captures nothing and runs long after this lambda has
    // returned.
    static fs::path home;
    home = name;
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(home, ec);
    });
    for (auto d : {".orlim/tmp", ".orlim/crash", ".orlim/sequence-drafts", ".orlim/sequence", ".orlim/bin", "appdata"})
      fs::create_directories(home / d);
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("APPDATA", (home / "appdata").c_str(), 1);
    // Comes after the folders exist and HOME and APPDATA point into them, so that neither the
    // scope nor a command finds the real user's home.
    auto* out = new World{home, FuzzApp(home), Router(GrantTable::standard())};
    out->router.add_plugin(make_path_plugin());
    out->router.add_plugin(make_event_plugin());
    out->router.add_plugin(make_resources_plugin());
    out->router.add_plugin(make_fs_plugin());
    out->router.add_plugin(make_deep_link_plugin(std::make_shared<DeepLinks>(std::vector<std::string>{"orlim://dispatch"})));
    out->router.add_plugin(make_process_plugin());
    // Commands outside the plug-ins go through the short list above instead of straight to the
    // board's handler.
    out->router.set_invoke_handler(safe_commands);
    return out;
  }();
  return *w;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  World& w = world();
  auto message = decode_ipc_message(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!message) return 0;
  // Shared with the reply callback, so the promise lives as long as the callback does. A second
  // reply would call set_value again, which throws; a missing one runs into the time limit below.
  auto promise = std::make_shared<std::promise<Reply>>();
  auto future = promise->get_future();
  // The command is copied while the other fields are moved, because the message about a missing
  // reply still prints it. The origin is fixed: each input counts as coming from the main window's
  // own page.
  Invocation call{message->command, std::move(message->args), std::move(message->bytes),
                  Origin{"main", "orlim-board://localhost/index.html"},
                  ReplyChannel([promise](Reply r) { promise->set_value(std::move(r)); }),
                  std::move(message->duplicates)};
  w.router.dispatch(std::move(call), w.app);
  // A reply may come from another thread, hence a wait and not a plain check. Ten seconds without
  // one counts as a lost reply.
  if (future.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    std::fprintf(stderr, "no reply to %s\n", message->command.c_str());
    std::abort();
  }
  Reply reply = future.get();
  // Serialising is part of the test: the result has to become valid UTF-8 text, as events and
  // channel messages do in FuzzApp.
  if (reply) FuzzApp::check(json_text(*reply));
  return 0;
}
