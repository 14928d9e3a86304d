#pragma once
// Assembles the shell: plug-ins in registration order, the setup hook, the
// command handler, then the window host built from the application context.
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/app_context.hpp"
#include "shell/router.hpp"

namespace board::shell {

using SetupHook = std::function<void(core::AppHandle&)>;
using SecondInstanceCallback =
    std::function<void(core::AppHandle&, const std::vector<std::string>& args, const std::string& cwd)>;

class App {
 public:
  virtual ~App() = default;
  // Runs the event loop; returns its exit code.
  virtual int run() = 0;
};

class Builder {
 public:
  Builder& single_instance(SecondInstanceCallback callback);
  Builder& plugin(std::unique_ptr<Plugin> plugin);
  Builder& setup(SetupHook hook);
  Builder& invoke_handler(InvokeHandler handler);

  // The launch's own arguments (without the program name).
  Builder& args(std::vector<std::string> args);

  // Builds the window host. A running instance takes this launch's arguments
  // instead: then the process exits 0 here.
  std::expected<std::unique_ptr<App>, std::string> build(AppContext context);

  std::vector<std::string> plugin_names() const;

 private:
  SecondInstanceCallback second_instance_;
  bool single_instance_ = false;
  std::vector<std::unique_ptr<Plugin>> plugins_;
  std::vector<std::string> order_;
  SetupHook setup_;
  InvokeHandler handler_;
  std::vector<std::string> args_;
};

// Implemented by the platform's window host.
struct HostParts {
  AppContext context;
  std::unique_ptr<Router> router;
  SetupHook setup;
  SecondInstanceCallback second_instance;
  bool single_instance = false;
  std::vector<std::string> args;
};
std::expected<std::unique_ptr<App>, std::string> build_platform_app(HostParts parts);

}  // namespace board::shell
