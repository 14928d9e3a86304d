#include "shell/plugins/plugins.hpp"

namespace board::shell {

namespace {

class NotificationPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "notification"; }
  void handle(std::string_view command, Invocation& call, const std::vector<CommandGrant>&, AppHandle&) override {
    if (command == "is_permission_granted") return call.reply.ok(false);
    if (command == "permission_state" || command == "request_permission") return call.reply.ok("denied");
    call.reply.fail(not_supported("notification", command));
  }
};

}  // namespace

std::unique_ptr<Plugin> make_notification_plugin() { return std::make_unique<NotificationPlugin>(); }

}  // namespace board::shell
