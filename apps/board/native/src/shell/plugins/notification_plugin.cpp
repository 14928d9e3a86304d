// Operating-system notifications through the desktop's notification service.
#include <libnotify/notify.h>

#include <mutex>

#include "shell/plugins/plugins.hpp"
#include "shell/runtime.hpp"

namespace board::shell {

namespace {

// True once libnotify is initialised and a notification server answers.
bool service_available() {
  static std::once_flag once;
  static bool initialised = false;
  std::call_once(once, [] { initialised = notify_init("Orlim"); });
  if (!initialised) return false;
  char *name = nullptr, *vendor = nullptr, *version = nullptr, *spec = nullptr;
  const bool answered = notify_get_server_info(&name, &vendor, &version, &spec);
  g_free(name);
  g_free(vendor);
  g_free(version);
  g_free(spec);
  return answered;
}

std::string string_member(const Json& args, const char* key) {
  if (auto it = args.find(key); it != args.end() && it->is_string()) return it->get<std::string>();
  return {};
}

class NotificationPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "notification"; }

  void handle(std::string_view command, Invocation& call, const std::vector<CommandGrant>&, AppHandle& app) override {
    const std::string cmd(command);
    // Talking to the service is D-Bus I/O: keep it off the event-loop thread.
    app.runtime().spawn([cmd, call]() {
      if (cmd == "is_permission_granted") return call.reply.ok(service_available());
      if (cmd == "permission_state" || cmd == "request_permission" || cmd == "check_permissions")
        return call.reply.ok(service_available() ? "granted" : "denied");
      if (cmd == "notify" || cmd == "show") {
        const Json& options = call.args.contains("options") ? call.args["options"] : call.args;
        const std::string title = string_member(options, "title");
        if (title.empty()) return call.reply.fail("a notification needs a title");
        if (!service_available()) return call.reply.fail("no notification service is running");
        const std::string body = string_member(options, "body");
        NotifyNotification* n = notify_notification_new(title.c_str(), body.empty() ? nullptr : body.c_str(), nullptr);
        GError* error = nullptr;
        const bool shown = notify_notification_show(n, &error);
        g_object_unref(n);
        if (!shown) {
          std::string message = error ? error->message : "unknown error";
          if (error) g_error_free(error);
          return call.reply.fail("could not show the notification: " + message);
        }
        return call.reply.ok(nullptr);
      }
      call.reply.fail(not_supported("notification", cmd));
    });
  }
};

}  // namespace

std::unique_ptr<Plugin> make_notification_plugin() { return std::make_unique<NotificationPlugin>(); }

}  // namespace board::shell
