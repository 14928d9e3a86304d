#pragma once
// What commands and plug-ins may ask of the running shell. The window host
// implements it; tests use a recording fake.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "core/json.hpp"

namespace board::shell {

class FsScope;
class Runtime;

}  // namespace board::shell

namespace board::core {

class MainWindow {
 public:
  virtual ~MainWindow() = default;
  virtual std::expected<void, std::string> show() = 0;
  virtual std::expected<void, std::string> unminimize() = 0;
  virtual std::expected<void, std::string> set_focus() = 0;
};

class AppHandle {
 public:
  virtual ~AppHandle() = default;
  // Sends an event to every page listener. Any thread.
  virtual void emit(std::string_view event, const Json& payload) = 0;
  // Sends one message through a channel the page registered. Any thread.
  virtual void send_channel(std::uint64_t channel, const Json& message) = 0;
  // Runs work on the main (event-loop) thread.
  virtual void run_on_main(std::function<void()> work) = 0;
  virtual std::expected<std::filesystem::path, std::string> resource_dir() const = 0;
  virtual shell::FsScope& fs_scope() = 0;
  virtual shell::Runtime& runtime() = 0;
  // The window labelled "main", or null when there is none.
  virtual MainWindow* main_window() = 0;
  // Ends the event loop and starts the executable again.
  virtual void restart() = 0;
};

}  // namespace board::core
