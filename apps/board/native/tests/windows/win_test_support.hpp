#pragma once
// Helpers of the Windows tests: a temporary folder, a scoped environment
// variable, the fake wsl.exe in the system folder, and a recording app.
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/app_handle.hpp"
#include "core/json.hpp"
#include "fixtures/wsl/wsl_scenario.hpp"
#include "shell/runtime.hpp"
#include "core/win32_support.hpp"

namespace board::wintest {

namespace fs = std::filesystem;

// The folder of the test executable, where the helper programs are built.
inline fs::path tools_dir() {
  wchar_t buffer[MAX_PATH];
  const DWORD n = ::GetModuleFileNameW(nullptr, buffer, MAX_PATH);
  return fs::path(std::wstring(buffer, n)).parent_path();
}

inline std::string utf8(const std::wstring& text) { return core::win32::narrow(text.data(), text.size()); }

class TempDir {
 public:
  explicit TempDir(const std::wstring& name = L"board-test") {
    static int counter = 0;
    path_ = fs::temp_directory_path() / (name + L"-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                                         std::to_wstring(::GetTickCount64()) + L"-" + std::to_wstring(++counter));
    fs::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Sets (or, with none, removes) a variable for the scope, restoring it after.
class ScopedEnv {
 public:
  ScopedEnv(std::wstring name, std::optional<std::wstring> value) : name_(std::move(name)) {
    wchar_t buffer[32768];
    const DWORD n = ::GetEnvironmentVariableW(name_.c_str(), buffer, 32768);
    if (n > 0 && n < 32768) saved_ = std::wstring(buffer, n);
    else if (n == 0 && ::GetLastError() != ERROR_ENVVAR_NOT_FOUND) saved_ = std::wstring();
    ::SetEnvironmentVariableW(name_.c_str(), value ? value->c_str() : nullptr);
  }
  ~ScopedEnv() { ::SetEnvironmentVariableW(name_.c_str(), saved_ ? saved_->c_str() : nullptr); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::wstring name_;
  std::optional<std::wstring> saved_;
};

// A call of the fake: the program that ran, its arguments, and the answers
// file it was handed (when its rule asks for it).
struct FakeCall {
  std::string program;
  std::vector<std::string> args;
  std::optional<std::string> answers;
};

// fake_wsl.exe copied to <system folder>\wsl.exe (and, for a test that
// plants one, elsewhere) for the life of the object.
class FakeWsl {
 public:
  explicit FakeWsl(const Json& scenario = Json{{"rules", Json::array()}})
      : scenario_env_(L"FAKE_WSL_SCENARIO", (dir_.path() / L"scenario.json").wstring()),
        log_env_(L"FAKE_WSL_LOG", (dir_.path() / L"calls.jsonl").wstring()) {
    set_scenario(scenario);
    place(system_copy());
  }
  ~FakeWsl() {
    for (const auto& p : placed_) ::DeleteFileW(p.c_str());
  }
  FakeWsl(const FakeWsl&) = delete;
  FakeWsl& operator=(const FakeWsl&) = delete;

  static fs::path system_copy() { return fs::path(core::win32::system_directory()) / L"wsl.exe"; }

  void set_scenario(const Json& scenario) {
    std::ofstream(dir_.path() / L"scenario.json", std::ios::binary) << scenario.dump();
  }

  // Copies the fake to `where` too (removed with the object).
  void place(const fs::path& where) {
    if (!::CopyFileW((tools_dir() / L"fake_wsl.exe").c_str(), where.c_str(), FALSE))
      throw std::runtime_error("could not copy the fake wsl.exe to " + utf8(where.wstring()));
    placed_.push_back(where);
  }

  std::vector<FakeCall> calls() const {
    std::vector<FakeCall> out;
    std::ifstream in(dir_.path() / L"calls.jsonl", std::ios::binary);
    for (std::string line; std::getline(in, line);) {
      if (line.empty()) continue;
      const Json j = Json::parse(line);
      FakeCall call{j["program"].get<std::string>(), j["args"].get<std::vector<std::string>>(), std::nullopt};
      if (j.contains("answers")) call.answers = j["answers"].get<std::string>();
      out.push_back(std::move(call));
    }
    return out;
  }
  std::vector<std::vector<std::string>> args() const {
    std::vector<std::vector<std::string>> out;
    for (auto& call : calls()) out.push_back(call.args);
    return out;
  }

 private:
  TempDir dir_{L"board-fake-wsl"};
  ScopedEnv scenario_env_, log_env_;
  std::vector<fs::path> placed_;
};

using test::prefix_rule;
using test::rule;
using test::rules;
using test::utf16;
// A byte spec: the text as UTF-8 (`utf8` here turns wide text into UTF-8).
inline Json utf8_bytes(const std::string& text) { return {{"text", text}, {"encoding", "utf8"}}; }

// Records the events the code sends to the page.
class RecordingApp final : public core::AppHandle {
 public:
  void emit(std::string_view event, const Json& payload) override {
    std::lock_guard lock(mutex_);
    events_.emplace_back(std::string(event), payload);
  }
  void send_channel(std::uint64_t, const Json&) override {}
  void run_on_main(std::function<void()> work) override { work(); }
  std::expected<fs::path, std::string> resource_dir() const override {
    return std::unexpected(std::string("no resource folder in these tests"));
  }
  shell::FsScope& fs_scope() override { throw std::logic_error("no file-system scope in these tests"); }
  shell::Runtime& runtime() override { return shell::Runtime::global(); }
  core::MainWindow* main_window() override { return nullptr; }
  void restart() override {}

  // The lines of one event, in order: a payload is one line or a batch of them.
  std::vector<std::string> lines(std::string_view event) const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& [name, payload] : events_) {
      if (name != event) continue;
      if (!payload.is_array()) {
        out.push_back(payload.get<std::string>());
        continue;
      }
      for (const auto& line : payload) out.push_back(line.get<std::string>());
    }
    return out;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::pair<std::string, Json>> events_;
};

}  // namespace board::wintest
