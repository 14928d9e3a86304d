// Operating-system notifications through the desktop's notification service.
#include <libnotify/notify.h>

#include <mutex>

#include "core/command_args.hpp"
#include "shell/plugins/plugins.hpp"

namespace board::shell {

namespace {

// True once libnotify is initialised and a notification server answers.
bool service_available() {
  // Initialisation runs once per process and its result is kept, so a failed one is not tried
  // again. The server is asked on every call, so one that starts or stops later is noticed.
  static std::once_flag once;
  static bool initialised = false;
  std::call_once(once, [] { initialised = notify_init("Orlim"); });
  if (!initialised) return false;
  // The caller owns the strings the query fills in. They start null because g_free accepts null,
  // which covers a query that gets no answer.
  char *name = nullptr, *vendor = nullptr, *version = nullptr, *spec = nullptr;
  const bool answered = notify_get_server_info(&name, &vendor, &version, &spec);
  g_free(name);
  g_free(vendor);
  g_free(version);
  g_free(spec);
  return answered;
}

// The title and body, given at the top level or inside `options`.
std::expected<std::pair<std::string, std::string>, std::string> notification_text(const core::Invocation& call) {
  const core::CommandArgs args(call);
  auto options = args.optional_object("options");
  if (!options) return std::unexpected(options.error());
  auto nested = args.given("options");
  if (!nested) return std::unexpected(nested.error());
  // One source serves both fields, with no mixing: with `options` given, a top-level title is
  // ignored. A call with title "A" and options {body: "b"} yields ("", "b"), which notify then
  // refuses for want of a title.
  const core::CommandArgs& from = *nested ? *options : args;
  auto title = from.optional_string("title");
  if (!title) return std::unexpected(title.error());
  auto body = from.optional_string("body");
  if (!body) return std::unexpected(body.error());
  return std::pair{title->value_or(""), body->value_or("")};
}

core::Reply is_permission_granted(const PluginCall&) { return service_available(); }

// Nothing is ever asked of the user: the state is derived from whether a server answers at this
// moment.
core::Reply permission_state(const PluginCall&) { return service_available() ? "granted" : "denied"; }

core::Reply notify(const PluginCall& in) {
  auto text = notification_text(in.call);
  if (!text) return std::unexpected(text.error());
  const auto& [title, body] = *text;
  if (title.empty()) return std::unexpected("a notification needs a title");
  if (!service_available()) return std::unexpected("no notification service is running");
  // An empty body goes in as null, so the notification has a title alone.
  NotifyNotification* n = notify_notification_new(title.c_str(), body.empty() ? nullptr : body.c_str(), nullptr);
  GError* error = nullptr;
  const bool shown = notify_notification_show(n, &error);
  // Released on both outcomes. The error is a separate allocation, so its message can still be
  // read below, and is copied before the error is freed.
  g_object_unref(n);
  if (!shown) {
    std::string message = error ? error->message : "unknown error";
    if (error) g_error_free(error);
    return std::unexpected("could not show the notification: " + message);
  }
  return nullptr;
}

}  // namespace

// Talking to the service is D-Bus I/O: every command runs off the event-loop thread.
std::unique_ptr<Plugin> make_notification_plugin() {
  // `request_permission` and `check_permissions` share the handler that reads the state, and
  // `show` is a second name for `notify`.
  return std::make_unique<TablePlugin>(
      "notification", std::vector{PluginCommand::worker("is_permission_granted", is_permission_granted),
                                  PluginCommand::worker("permission_state", permission_state),
                                  PluginCommand::worker("request_permission", permission_state),
                                  PluginCommand::worker("check_permissions", permission_state),
                                  PluginCommand::worker("notify", notify), PluginCommand::worker("show", notify)});
}

}  // namespace board::shell
