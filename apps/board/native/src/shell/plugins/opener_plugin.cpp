#include "shell/plugins/plugins.hpp"

namespace board::shell {

namespace {

class OpenerPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "opener"; }
  void handle(std::string_view command, Invocation& call, const std::vector<CommandGrant>&, AppHandle&) override {
    call.reply.fail(not_supported("opener", command));
  }
};

}  // namespace

std::unique_ptr<Plugin> make_opener_plugin() { return std::make_unique<OpenerPlugin>(); }

}  // namespace board::shell
