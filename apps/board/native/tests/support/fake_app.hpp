#pragma once
// A recording stand-in for the running shell.
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/app_handle.hpp"
#include "shell/fs_scope.hpp"
#include "core/ipc.hpp"
#include "shell/runtime.hpp"

namespace board::test {

class FakeWindow : public core::MainWindow {
 public:
  std::vector<std::string> calls;
  std::optional<std::string> fail_show, fail_unminimize, fail_focus;
  std::expected<void, std::string> show() override { return step("show", fail_show); }
  std::expected<void, std::string> unminimize() override { return step("unminimize", fail_unminimize); }
  std::expected<void, std::string> set_focus() override { return step("set_focus", fail_focus); }

 private:
  std::expected<void, std::string> step(const char* name, const std::optional<std::string>& fail) {
    calls.push_back(name);
    if (fail) return std::unexpected(*fail);
    return {};
  }
};

class FakeApp : public core::AppHandle {
 public:
  explicit FakeApp(std::filesystem::path home = "/tmp/board-test-home");

  void emit(std::string_view event, const Json& payload) override;
  void send_channel(std::uint64_t channel, const Json& message) override;
  void run_on_main(std::function<void()> work) override { work(); }
  std::expected<std::filesystem::path, std::string> resource_dir() const override;
  shell::FsScope& fs_scope() override { return scope_; }
  shell::Runtime& runtime() override { return runtime_override ? *runtime_override : shell::Runtime::global(); }
  core::MainWindow* main_window() override { return has_window ? &window : nullptr; }
  void restart() override { restarted = true; }

  std::vector<std::pair<std::string, Json>> events() const;
  std::vector<std::pair<std::uint64_t, Json>> channel_messages() const;
  // Waits until at least `n` channel messages arrived (or 5 s passed).
  bool wait_channel_messages(std::size_t n);

  FakeWindow window;
  bool has_window = true;
  bool restarted = false;
  std::optional<std::filesystem::path> resource;
  shell::Runtime* runtime_override = nullptr;

 private:
  shell::FsScope scope_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::pair<std::string, Json>> events_;
  std::vector<std::pair<std::uint64_t, Json>> channel_;
};

// Sends one call through `dispatch` and waits for its single reply.
core::Reply call_and_wait(const std::function<void(core::Invocation)>& dispatch, std::string command,
                           Json args = Json::object(), std::optional<std::string> bytes = std::nullopt,
                           core::Origin origin = {"main", "orlim-board://localhost/index.html"});

// A reply as one comparable string: "ok: <json>" or the error.
inline std::string error_of(const core::Reply& r) { return r ? "ok: " + r->dump() : r.error(); }

// The whole file as bytes ("" when it cannot be read).
std::string read_file(const std::filesystem::path& p);

// A fresh folder under the system's temporary folder, removed with the object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Sets an environment variable for the scope of the object, restoring it after.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, std::optional<std::string> value);
  ~ScopedEnv();

 private:
  std::string name_;
  std::optional<std::string> saved_;
};

}  // namespace board::test
