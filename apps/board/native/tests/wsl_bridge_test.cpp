// The distribution's Orlim home in the fs scope, and `orlim_wsl_bridge`.
#include <gtest/gtest.h>

#include "fixtures/wsl/fake_wsl.hpp"
#include "core/fatal.hpp"
#include "wsl/wsl_bridge.hpp"
#include "wsl/wsl_status.hpp"

using namespace board;
using namespace board::test;
using shell::FsCommand;

namespace {

// Checks which entries of a distribution's home the board may read, and when the bridge record is
// kept or probed anew. Each test scripts what a fake wsl.exe prints, puts Windows-like settings in
// force through `ScopedWslSettings`, then runs the command on a `FakeApp` and asks its fs scope
// about single paths. The record outlives both the settings and the app, so the fixture resets it
// before and after each test.
const std::string kHome = "\\\\wsl.localhost\\Ubuntu\\home\\me\\.orlim";

// The match is on this exact argument list. `printed` stands for the output of `echo`, so callers
// end it with a line feed, which the reply's `linuxHome` no longer has.
Json home_rule(const std::string& printed) {
  return rule({"-d", "Ubuntu", "-e", "sh", "-lc", "echo \"${ORLIM_HOME:-$HOME/.orlim}\""},
              {{"stdout", utf8(printed)}});
}

bool may_read(FakeApp& app, const std::string& path) { return app.fs_scope().allows(FsCommand::exists, path); }

}  // namespace

TEST(WslHomeScope, EntriesBelowTheHome) {
  // No, one or three trailing backslashes must give the same entries, without a doubled separator.
  for (const std::string& home : {kHome, kHome + "\\", kHome + "\\\\\\"}) {
    const auto paths = wsl::wsl_home_scope_paths(home);
    EXPECT_EQ(paths.directories, (std::vector<std::string>{kHome + "\\sequence", kHome + "\\bin", kHome + "\\tmp",
                                                           kHome + "\\sequence-drafts"}))
        << home;
    EXPECT_EQ(paths.files, (std::vector<std::string>{kHome + "\\daemon-token", kHome + "\\setup-complete"})) << home;
  }
  EXPECT_EQ(wsl::wsl_home_scope_paths("\\\\wsl$\\U\\h/").files.front(), "\\\\wsl$\\U\\h/\\daemon-token")
      << "only backslashes are removed";
}

class WslBridgeCommand : public ::testing::Test {
 protected:
  void SetUp() override { wsl::reset_wsl_bridge(); }
  void TearDown() override { wsl::reset_wsl_bridge(); }
};

TEST_F(WslBridgeCommand, AReadyHomeIsOpenedBeforeTheReply) {
  FakeWsl fake(rules({home_rule("/home/me/.orlim\n")}));
  // The last argument names the folders that exist. Without `kHome` in it the same printed home
  // gives `homeMissing`, as the next test shows.
  wsl::ScopedWslSettings scoped(fake_windows(fake, {{"ORLIM_WSL_DISTRO", "Ubuntu"}}, {kHome}));
  FakeApp app;
  // Shows the path is closed beforehand, so the grants below can only come from the command.
  ASSERT_FALSE(may_read(app, kHome + "\\daemon-token"));

  auto reply = invoke(app, "orlim_wsl_bridge");
  ASSERT_TRUE(reply.has_value()) << reply.error();
  EXPECT_EQ(*reply, (Json{{"kind", "ready"}, {"distro", "Ubuntu"}, {"linuxHome", "/home/me/.orlim"}, {"windowsHome", kHome}}));
  for (const char* entry : {"sequence", "bin", "tmp", "sequence-drafts", "daemon-token", "setup-complete"})
    EXPECT_TRUE(may_read(app, kHome + "\\" + entry)) << entry;
  // The grants are for named entries: neither the home itself nor anything else in it opens along
  // with them.
  EXPECT_FALSE(may_read(app, kHome + "\\config.json"));
  EXPECT_FALSE(may_read(app, kHome + "\\crash"));
  EXPECT_FALSE(may_read(app, kHome));

  // Again: the same record from the cache, the same entries, no new probe.
  EXPECT_EQ(invoke(app, "orlim_wsl_bridge"), reply);
  EXPECT_EQ(fake.calls().size(), 1u);
}

TEST_F(WslBridgeCommand, AMissingHomeGrantsNothingUntilAResetFindsItReady) {
  FakeWsl fake(rules({home_rule("/home/me/.orlim\n")}));
  FakeApp app;
  {
    wsl::ScopedWslSettings scoped(fake_windows(fake, {{"ORLIM_WSL_DISTRO", "Ubuntu"}}));
    EXPECT_EQ((*invoke(app, "orlim_wsl_bridge"))["kind"], "homeMissing");
    EXPECT_FALSE(may_read(app, kHome + "\\daemon-token"));
  }
  // The folder appears; the kept record still says homeMissing until a reset.
  wsl::ScopedWslSettings scoped(fake_windows(fake, {{"ORLIM_WSL_DISTRO", "Ubuntu"}}, {kHome}));
  EXPECT_EQ((*invoke(app, "orlim_wsl_bridge"))["kind"], "homeMissing");
  // New settings alone do not drop the kept record; only after this call does the command look at
  // the folder again.
  wsl::reset_wsl_bridge();
  EXPECT_EQ((*invoke(app, "orlim_wsl_bridge"))["kind"], "ready");
  EXPECT_TRUE(may_read(app, kHome + "\\daemon-token"));
}

TEST_F(WslBridgeCommand, OutsideWindowsTheAnswerIsNotWindows) {
  FakeWsl fake;
  auto settings = fake_windows(fake);
  settings.is_windows = false;
  wsl::ScopedWslSettings scoped(settings);
  FakeApp app;
  EXPECT_EQ(invoke(app, "orlim_wsl_bridge"), core::Reply(Json{{"kind", "notWindows"}}));
  // The answer comes before any program is started.
  EXPECT_TRUE(fake.calls().empty());
}

TEST_F(WslBridgeCommand, TheStartUpThreadOpensTheHome) {
  FakeWsl fake(rules({home_rule("/home/me/.orlim\n")}));
  wsl::ScopedWslSettings scoped(fake_windows(fake, {{"ORLIM_WSL_DISTRO", "Ubuntu"}}, {kHome}));
  FakeApp app;
  // No command is invoked here, and the grant must be in place as soon as this call returns.
  wsl::wsl_bridge_thread(app);
  EXPECT_TRUE(may_read(app, kHome + "\\sequence-drafts"));
}

#ifdef BOARD_TEST_HOOKS
TEST_F(WslBridgeCommand, AFailedJobAnswersAnUnavailableRecordThatIsNotKept) {
  FakeWsl fake(rules({home_rule("/home/me/.orlim\n")}));
  auto failing = fake_windows(fake, {{"ORLIM_WSL_DISTRO", "Ubuntu"}}, {kHome});
  failing.on_job_start = [] { core::fatal("boom"); };
  FakeApp app;
  {
    wsl::ScopedWslSettings scoped(failing);
    auto reply = invoke(app, "orlim_wsl_bridge");
    ASSERT_TRUE(reply.has_value()) << "the command never rejects";
    EXPECT_EQ(*reply, (Json{{"kind", "unavailable"},
                            {"reason", "the WSL bridge probe task failed: task panicked with message \"boom\""}}));
  }
  wsl::ScopedWslSettings scoped(fake_windows(fake, {{"ORLIM_WSL_DISTRO", "Ubuntu"}}, {kHome}));
  // There is no reset in between, so a kept `unavailable` record would be answered here instead of
  // `ready`.
  EXPECT_EQ((*invoke(app, "orlim_wsl_bridge"))["kind"], "ready");
}
#endif
