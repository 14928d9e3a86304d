/*
 * Carries a call from the page to the code that answers it. dispatch runs route under a guard;
 * route checks the origin, then sends a granted "plugin:" name to run_plugin_command and other
 * names to the invoke handler. A plug-in command replies on the calling thread, from a worker or
 * through a blocking job, as its table entry says.
 */
#include "shell/router.hpp"

#include <algorithm>

#include "shell/hand_off.hpp"

namespace board::shell {

void run_plugin_command(const Plugin& plugin, std::string_view command, core::Invocation call,
                        std::vector<CommandGrant> grants, core::AppHandle& app) {
  const auto table = plugin.commands();
  const auto entry =
      std::find_if(table.begin(), table.end(), [&](const PluginCommand& c) { return c.name == command; });
  if (entry == table.end()) {
    call.reply.fail(not_supported(plugin.name(), command));
    return;
  }
  switch (entry->runs) {
    case Runs::inline_:
      call.reply.send(entry->answer(PluginCall{call, grants, app}));
      return;
    case Runs::worker: {
      // Copied out first: the lambda moves `call` away, and the order in which arguments are
      // evaluated is not fixed. `app` is held by reference, so it must outlive the task.
      core::ReplyChannel reply = call.reply;
      std::string name = call.command;
      answer_on_worker(app.runtime(), std::move(reply), std::move(name),
                       [answer = entry->answer, call = std::move(call), grants = std::move(grants),
                        &app]() -> Prepared { return answer(PluginCall{call, grants, app}); });
      return;
    }
    case Runs::blocking: {
      // start runs on the calling thread and may already yield a reply, which then needs no
      // blocking thread.
      Prepared prepared = entry->start(PluginCall{call, grants, app});
      if (auto* early = std::get_if<core::Reply>(&prepared)) {
        call.reply.send(std::move(*early));
        return;
      }
      answer_blocking(app.runtime(), call.reply, std::get<BlockingJob>(std::move(prepared)));
      return;
    }
  }
}

void Router::dispatch(core::Invocation call, core::AppHandle& app) {
  // The handlers may move the call away; the guard keeps its own reply.
  const core::ReplyChannel reply = call.reply;
  const std::string command = call.command;
  guard_call(reply, command, [&] { route(std::move(call), app); });
}

void Router::route(core::Invocation call, core::AppHandle& app) {
  const bool local = is_local_app_url(call.origin.url);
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
    // 7 is the length of "plugin:": in "plugin:fs|read" the bar is at 9, giving "fs" and "read".
    const std::string plugin_name = key.substr(7, bar - 7);
    const std::string command = key.substr(bar + 1);
    // Checked before the plug-in lookup, so an ungranted name gets the same refusal whether or not
    // its plug-in exists.
    auto grants = grants_.applicable(key, call.origin.window_label, local);
    if (grants.empty()) {
      call.reply.fail(key + " not allowed: the command is not granted to this window");
      return;
    }
    for (auto& plugin : plugins_)
      if (plugin->name() == plugin_name) {
        run_plugin_command(*plugin, command, std::move(call), std::move(grants), app);
        return;
      }
    call.reply.fail(not_supported(plugin_name, command));
    return;
  }
  // A handler that returns false must leave `call.reply` usable, as the failure is sent through
  // it.
  if (!handler_ || !handler_(call, app)) call.reply.fail("Command " + call.command + " not found");
}

}  // namespace board::shell
