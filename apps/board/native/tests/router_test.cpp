#include <gtest/gtest.h>

#include "app/dispatcher.hpp"
#include "shell/plugins/plugins.hpp"
#include "shell/router.hpp"
#include "support/fake_app.hpp"

using namespace board;
using namespace board::core;
using namespace board::shell;

namespace {

// Reads the first grant without a check, so it must be called with at least one. A grant without a
// scope set shows as 0.
Reply record(const PluginCall& in) {
  return Json{{"command", in.call.command}, {"scope", in.grants.front().scope_set.value_or(0)}};
}

class Recorder final : public Plugin {
 public:
  std::string_view name() const override { return "fs"; }
  std::span<const PluginCommand> commands() const override { return commands_; }

 private:
  // One inline command and one worker command, so both ways of running are covered. Kept as a
  // member because `commands()` returns a span into it.
  const std::vector<PluginCommand> commands_{PluginCommand::inline_("read_dir", record),
                                             PluginCommand::worker("exists", record)};
};

struct RouterFixture : ::testing::Test {
  RouterFixture() : router(GrantTable::standard()) {
    router.add_plugin(std::make_unique<Recorder>());
    router.set_invoke_handler(app::invoke_handler);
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
  // Both commands belong to one plug-in, yet the scopes differ: the grant is looked up per
  // command.
  EXPECT_EQ(*send("plugin:fs|read_dir"), (Json{{"command", "plugin:fs|read_dir"}, {"scope", 3}}));
  EXPECT_EQ(*send("plugin:fs|exists"), (Json{{"command", "plugin:fs|exists"}, {"scope", 6}}));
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
  // An unknown command of the board's own gets a different answer from an unsupported plug-in
  // command.
  EXPECT_EQ(send("orlim_nothing").error(), "Command orlim_nothing not found");
  EXPECT_NE(send("plugin:updater|check").error().find("not supported"), std::string::npos);
}

// Granted commands with nothing behind them here, whether the shell lacks the
// plug-in or the plug-in's table lacks the name, get one answer.
TEST_F(RouterFixture, GrantedCommandsWithNothingBehindThemAreNotSupported) {
  router.add_plugin(make_path_plugin());
  for (const char* command : {"plugin:window|title", "plugin:app|version", "plugin:path|normalize", "plugin:fs|mkdir"})
    EXPECT_EQ(test::error_of(send(command)), std::string(command) + " is not supported on this platform");
}
