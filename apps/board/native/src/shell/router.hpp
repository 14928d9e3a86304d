#pragma once
// Every call from the page passes here: the origin check, then "plugin:"
// names to their plug-in under the grants, every other name to the command
// handler.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/plugin.hpp"

namespace board::shell {

// Returns whether it handled the name (and so has replied or will reply).
using InvokeHandler = std::function<bool(core::Invocation&, core::AppHandle&)>;

class Router {
 public:
  explicit Router(const GrantTable& grants) : grants_(grants) {}

  void add_plugin(std::unique_ptr<Plugin> plugin) { plugins_.push_back(std::move(plugin)); }
  void set_invoke_handler(InvokeHandler handler) { handler_ = std::move(handler); }
  const std::vector<std::unique_ptr<Plugin>>& plugins() const { return plugins_; }

  // Answers every call once: what a handler throws answers an error naming
  // the command, so no page input can end the process here.
  void dispatch(core::Invocation call, core::AppHandle& app);

 private:
  void route(core::Invocation call, core::AppHandle& app);
  const GrantTable& grants_;
  std::vector<std::unique_ptr<Plugin>> plugins_;
  InvokeHandler handler_;
};

}  // namespace board::shell
