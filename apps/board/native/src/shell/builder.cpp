/*
 * Collects the parts of the shell through chained setters, then moves them into a router and the
 * platform's window host. Because build gives away the plug-ins, hooks and arguments, a builder is
 * good for one successful build. The registered names are kept apart from the plug-ins, so they
 * can still be listed afterwards.
 */
#include "shell/builder.hpp"

#include "shell/plugins/plugins.hpp"

namespace board::shell {

Builder& Builder::single_instance(SecondInstanceCallback callback) {
  second_instance_ = std::move(callback);
  // A flag of its own, so single-instance mode holds even when the callback is empty.
  single_instance_ = true;
  order_.push_back("single-instance");
  return *this;
}

Builder& Builder::plugin(std::unique_ptr<Plugin> plugin) {
  // The name must be read before the pointer is moved on the next line.
  order_.emplace_back(plugin->name());
  plugins_.push_back(std::move(plugin));
  return *this;
}

Builder& Builder::setup(SetupHook hook) {
  setup_ = std::move(hook);
  return *this;
}

Builder& Builder::invoke_handler(InvokeHandler handler) {
  handler_ = std::move(handler);
  return *this;
}

Builder& Builder::args(std::vector<std::string> args) {
  args_ = std::move(args);
  return *this;
}

std::vector<std::string> Builder::plugin_names() const { return order_; }

std::expected<std::unique_ptr<App>, std::string> Builder::build(AppContext context) {
  // Checked before anything is moved, and needed because the router takes the grants by
  // dereferencing the pointer.
  if (!context.assets || !context.grants) return std::unexpected("the application context has no assets or grants");
  auto router = std::make_unique<Router>(*context.grants);
  // The core plug-ins the page uses: path, event and resources. The router
  // answers the other core plug-ins' granted commands as not supported.
  router->add_plugin(make_path_plugin());
  router->add_plugin(make_event_plugin());
  router->add_plugin(make_resources_plugin());
  for (auto& p : plugins_) router->add_plugin(std::move(p));
  // What remains are null pointers left by the moves.
  plugins_.clear();
  router->set_invoke_handler(std::move(handler_));
  return build_platform_app(HostParts{std::move(context), std::move(router), std::move(setup_),
                                      std::move(second_instance_), single_instance_, std::move(args_)});
}

}  // namespace board::shell
