#include "shell/router.hpp"

#include "shell/hand_off.hpp"

namespace board::shell {

void Router::dispatch(Invocation call, AppHandle& app) {
  // The handlers may move the call away; the guard keeps its own reply.
  const ReplyChannel reply = call.reply;
  const std::string command = call.command;
  guard_call(reply, command, [&] { route(std::move(call), app); });
}

void Router::route(Invocation call, AppHandle& app) {
  const bool local = is_local_app_url(call.origin.url, allow_dev_server_);
  if (call.origin.window_label != "main" || !local) {
    call.reply.fail("IPC call refused: it did not come from the board's own page in the main window");
    return;
  }
  if (call.command.starts_with("plugin:")) {
    const std::string key = call.command;
    const auto bar = key.find('|');
    if (bar == std::string::npos) {
      call.reply.fail("Command " + key + " not found");
      return;
    }
    const std::string plugin_name = key.substr(7, bar - 7);
    const std::string command = key.substr(bar + 1);
    auto grants = grants_.applicable(key, call.origin.window_label, local);
    if (grants.empty()) {
      call.reply.fail(key + " not allowed: the command is not granted to this window");
      return;
    }
    for (auto& plugin : plugins_)
      if (plugin->name() == plugin_name) {
        plugin->handle(command, call, grants, app);
        return;
      }
    call.reply.fail(not_supported(plugin_name, command));
    return;
  }
  if (!handler_ || !handler_(call, app)) call.reply.fail("Command " + call.command + " not found");
}

}  // namespace board::shell
