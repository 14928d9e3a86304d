#include "shell/plugins/plugins.hpp"

namespace board::shell {

namespace {

class UpdaterPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "updater"; }
  void handle(std::string_view command, Invocation& call, const std::vector<CommandGrant>&, AppHandle&) override {
    call.reply.fail(not_supported("updater", command));
  }
};

}  // namespace

std::unique_ptr<Plugin> make_updater_plugin() { return std::make_unique<UpdaterPlugin>(); }

}  // namespace board::shell
