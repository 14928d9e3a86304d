#include <gtest/gtest.h>

#include "app/dispatcher.hpp"
#include "shell/plugins/plugins.hpp"
#include "shell/router.hpp"
#include "support/fake_app.hpp"

using namespace board;
using namespace board::shell;

namespace {

class Recorder final : public Plugin {
 public:
  std::string_view name() const override { return "fs"; }
  void handle(std::string_view command, Invocation& call, const std::vector<CommandGrant>& grants,
              AppHandle&) override {
    call.reply.ok(Json{{"command", command}, {"scope", grants.front().scope_set.value_or(0)}});
  }
};

struct RouterFixture : ::testing::Test {
  RouterFixture() : router(GrantTable::standard(), false) {
    router.add_plugin(std::make_unique<Recorder>());
    router.set_invoke_handler(lib::invoke_handler);
  }
  Reply send(std::string command, Origin origin = {"main", "orlim-board://localhost/index.html"}) {
    return test::call_and_wait([&](Invocation inv) { router.dispatch(std::move(inv), app); }, std::move(command),
                               Json{{"path", "/x"}}, std::nullopt, std::move(origin));
  }
  test::FakeApp app;
  Router router;
};

}  // namespace

TEST_F(RouterFixture, PluginCallsGoToTheirPluginWithTheirGrant) {
  EXPECT_EQ(*send("plugin:fs|read_dir"), (Json{{"command", "read_dir"}, {"scope", 3}}));
}

TEST_F(RouterFixture, RefusedCalls) {
  EXPECT_FALSE(send("plugin:fs|copy_file"));                                     // not granted
  EXPECT_FALSE(send("plugin:fs|read_dir", {"other", "orlim-board://localhost/"}));  // another window
  EXPECT_FALSE(send("plugin:fs|read_dir", {"main", "https://example.com/"}));       // remote page
  // The origin check covers the board's own commands too.
  auto own = send("orlim_platform", {"main", "https://example.com/"});
  ASSERT_FALSE(own);
  EXPECT_NE(own.error().find("refused"), std::string::npos);
  EXPECT_EQ(*send("orlim_platform"), Json("linux"));
  EXPECT_EQ(send("orlim_nothing").error(), "Command orlim_nothing not found");
  EXPECT_NE(send("plugin:updater|check").error().find("not supported"), std::string::npos);
}
