/*
 * Sends commands through the dispatcher against a fake app and compares the replies, often down to
 * the exact text. Most calls take the full path from an invocation through invoke_handler to a
 * waited-for reply. The task tests instead hand run_task a command spec with a stub job, or give
 * the app a runtime that can start no thread, to see what the page is told when a job fails or
 * never runs. Settings come from environment variables, which the whole process shares, so tests
 * set them through ScopedEnv for one block at a time.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <set>

#include "app/dispatcher.hpp"
#include "app/inline_commands.hpp"
#include "wsl/wsl_status.hpp"
#include "wsl_bootstrap/capabilities.hpp"
#include "core/fatal.hpp"
#include "support/fake_app.hpp"

using namespace board;
using board::test::call_and_wait;
using board::test::FakeApp;
using board::test::ScopedEnv;
using board::test::error_of;

namespace {

core::Reply call(FakeApp& app, std::string command, Json args = Json::object(),
                  std::optional<std::string> bytes = std::nullopt) {
  return call_and_wait(
      [&](core::Invocation inv) {
        // A false result means that no command took the call and nothing has answered it. Without
        // a reply from here, call_and_wait would have nothing to wait for.
        if (!app::invoke_handler(inv, app)) inv.reply.fail("Command " + inv.command + " not found");
      },
      std::move(command), std::move(args), std::move(bytes));
}

}  // namespace

TEST(Dispatcher, TableHasTheTwentyOneCommandsOnce) {
  auto table = app::command_table();
  ASSERT_EQ(table.size(), 21u);
  int inline_count = 0;
  for (const auto& c : table) {
    // Comparing addresses also proves the names unique: of two entries with the same name, the
    // lookup could return only one, and the other would fail here.
    EXPECT_EQ(app::find_command(c.name), &c);
    inline_count += c.inline_fn ? 1 : 0;
    // The two null checks must differ, so an entry has exactly one of the two functions. With 21
    // commands and 5 inline ones, 16 go through prepare.
    EXPECT_NE(c.inline_fn == nullptr, c.prepare == nullptr) << c.name;
  }
  EXPECT_EQ(inline_count, 5) << "the bootstrap record's save writes off the window's thread";
}

TEST(Dispatcher, NamesMatchExactly) {
  FakeApp app;
  // Changed case, spaces at either end, a missing letter, a trailing newline and an empty name are
  // refused alike: the lookup neither trims nor folds nor accepts a prefix. The unknown name is
  // repeated unchanged in the error.
  for (const char* name : {"Orlim_platform", "orlim_platform ", " orlim_platform", "orlim_platfor", "ORLIM_PLATFORM",
                           "orlim_platform\n", ""})
    EXPECT_EQ(error_of(call(app, name)), "Command " + std::string(name) + " not found") << name;
  // The exact name works, which shows that the refusals above come from the spelling. The expected
  // value ties this test to Linux.
  EXPECT_EQ(*call(app, "orlim_platform"), Json("linux"));
}

TEST(Dispatcher, BadArgumentsGetTheBridgesTexts) {
  FakeApp app;
  const std::string prefix = "invalid args `daemon` for command `orlim_daemon_port_override`: ";
  // Keys are case-sensitive, so "Daemon" counts as missing. A key that is present with null is a
  // type error, not a missing key. Numbers and booleans are quoted in the text, while arrays and
  // objects are named by kind only.
  const std::pair<Json, std::string> cases[] = {
      {Json::object(), "command orlim_daemon_port_override missing required key daemon"},
      {Json{{"Daemon", "dispatch"}}, "command orlim_daemon_port_override missing required key daemon"},
      {Json{{"daemon", 9790}}, "invalid type: integer `9790`, expected a string"},
      {Json{{"daemon", true}}, "invalid type: boolean `true`, expected a string"},
      {Json{{"daemon", nullptr}}, "invalid type: null, expected a string"},
      {Json{{"daemon", 1.5}}, "invalid type: floating point `1.5`, expected a string"},
      {Json{{"daemon", Json::array()}}, "invalid type: sequence, expected a string"},
      {Json{{"daemon", Json::object()}}, "invalid type: map, expected a string"},
  };
  for (const auto& [args, reason] : cases)
    EXPECT_EQ(error_of(call(app, "orlim_daemon_port_override", args)), prefix + reason) << args.dump();
  // With a bytes payload there are no keys to search, so the reason names the payload instead of
  // calling the key missing.
  EXPECT_EQ(error_of(call(app, "orlim_daemon_port_override", Json::object(), std::string("raw"))),
            prefix + "command orlim_daemon_port_override expected a value for key daemon but the IPC call used a "
                     "bytes payload");
  // Commands without keys ignore a bytes payload and extra keys.
  EXPECT_EQ(*call(app, "orlim_platform", Json{{"extra", 1}}), Json("linux"));
}

TEST(InlineCommands, UseBinaries) {
  FakeApp app;
  // Only the exact texts "0", "no" and "false" switch the setting off. Unset, empty, "off", other
  // case, a trailing space and bytes that are not UTF-8 leave it on.
  const std::pair<std::optional<std::string>, bool> cases[] = {
      {std::nullopt, true}, {"0", false},  {"no", false},  {"false", false}, {"False", true},
      {"off", true},        {"no ", true}, {"", true},     {"1", true},      {std::string("\xff"), true},
  };
  for (const auto& [value, expected] : cases) {
    ScopedEnv env("ORLIM_USE_BINARIES", value);
    EXPECT_EQ(*call(app, "orlim_use_binaries"), Json(expected)) << value.value_or("<unset>");
  }
}

TEST(InlineCommands, RootFromEnvironmentEvenWhenEmpty) {
  FakeApp app;
  {
    // A variable that is set but empty is still an answer and is returned as it is. Only an unset
    // one falls back to the source tree.
    ScopedEnv env("ORLIM_ROOT", "");
    EXPECT_EQ(*call(app, "orlim_root"), Json(""));
  }
  {
    ScopedEnv env("ORLIM_ROOT", std::nullopt);
    auto root = call(app, "orlim_root");
    ASSERT_TRUE(root && root->is_string());
    // The fallback path depends on where the tree was built, so it is recognised by the folder it
    // must contain.
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(root->get<std::string>()) / "apps/board/native"));
  }
}

TEST(InlineCommands, RootTextReplacesBytesThatAreNotUtf8) {
  // A lone byte E9 is not valid UTF-8 and becomes U+FFFD, while the pair C3 A9 is valid and stays.
  // These folders do not exist, and the three steps up are expected to remain in the text
  // unresolved.
  EXPECT_EQ(app::source_root_text("/no/such/caf\xe9/apps/board/native"), "/no/such/caf\uFFFD/apps/board/native/../../..");
  EXPECT_EQ(app::source_root_text("/no/such/caf\xc3\xa9/x/y/z"), "/no/such/caf\xc3\xa9/x/y/z/../../..");
  {
    // An ORLIM_ROOT that is not valid Unicode is ignored.
    ScopedEnv env("ORLIM_ROOT", std::string("/r\xff"));
    FakeApp app;
    auto root = call(app, "orlim_root");
    ASSERT_TRUE(root && root->is_string());
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(root->get<std::string>()) / "apps/board/native"));
  }
}

// The page gets the records' keys in their written order, not sorted.
TEST(Replies, RecordsKeepTheirKeyOrder) {
  FakeApp app;
  // The invocation is built by hand so that the test holds the reply just as the command sent it
  // and can check its written text.
  std::promise<core::Reply> raw;
  core::Invocation call{"orlim_wsl_probe", Json::object(), std::nullopt, {"main", "orlim-board://localhost/"},
                         core::ReplyChannel([&](core::Reply r) { raw.set_value(std::move(r)); })};
  ASSERT_TRUE(app::invoke_handler(call, app));
  auto reply = raw.get_future().get();
  ASSERT_TRUE(reply);
  const std::string none = R"({"code":null,"text":"wsl.exe is only available on Windows"})";
  EXPECT_EQ(core::reply_text(*reply), R"({"platform":"notWindows","wslExePresent":false,"version":)" + none +
                                           R"(,"status":)" + none + R"(,"list":)" + none + "}");

  // Sorted keys would give distro, kind, linuxHome, windowsHome for the first record, so these
  // texts fail if the order is lost on the way. An absent default user is written as null and not
  // left out.
  const std::pair<OrderedJson, std::string> records[] = {
      {wsl::wsl_bridge_record_ordered(wsl::WslHome{true, "Ubuntu", "/home/me/.orlim", "\\\\wsl$\\Ubuntu\\home"}),
       R"({"kind":"ready","distro":"Ubuntu","linuxHome":"/home/me/.orlim","windowsHome":"\\\\wsl$\\Ubuntu\\home"})"},
      {wsl::wsl_bridge_record_ordered(wsl::WslUnavailable{"no distro"}), R"({"kind":"unavailable","reason":"no distro"})"},
      {wsl_bootstrap::capabilities_ordered(wsl_bootstrap::DistroCapabilities{true, false, std::nullopt}),
       R"({"passwordlessSudo":true,"systemd":false,"defaultUser":null})"},
  };
  for (const auto& [record, text] : records) EXPECT_EQ(core::reply_text(core::ordered_reply(record)), text);
  // A plain reply is written as it is.
  EXPECT_EQ(core::reply_text(Json{{"b", 1}, {"a", 2}}), R"({"a":2,"b":1})");
}

TEST(InlineCommands, PortOverride) {
  FakeApp app;
  board::test::TempDir home;
  ScopedEnv orlim_home("ORLIM_HOME", home.path().string());
  ScopedEnv dispatch("ORLIM_DISPATCH_HTTP_PORT", "9999");
  // Set but empty counts as not set here, so the messaging port comes from the env part of
  // config.json. ORLIM_HOME points at the temporary folder so that this file is the one read.
  ScopedEnv messaging("ORLIM_MESSAGING_HTTP_PORT", "");
  std::ofstream(home.path() / "config.json") << R"({"env":{"ORLIM_MESSAGING_HTTP_PORT":"not a number"}})";
  EXPECT_EQ(*call(app, "orlim_daemon_port_override", {{"daemon", "dispatch"}}), Json("9999"));
  // The override is handed on as text with no check that it is a number.
  EXPECT_EQ(*call(app, "orlim_daemon_port_override", {{"daemon", "messaging"}}), Json("not a number"));
  EXPECT_EQ(*call(app, "orlim_daemon_port_override", {{"daemon", "sequence"}}), Json(nullptr));
  // A name in the wrong case answers null, the same as a daemon without an override, and not an
  // error.
  EXPECT_EQ(*call(app, "orlim_daemon_port_override", {{"daemon", "Dispatch"}}), Json(nullptr));
  EXPECT_EQ(*call(app, "orlim_daemon_port_override", {{"daemon", "deputy"}}), Json(nullptr));
}

namespace {

// The three stubs cover the ways a command can end: its job fails, its job answers, or prepare
// itself gives the reply and no job is started.
shell::Prepared failing_job(const core::CommandArgs&, core::AppHandle&) {
  return shell::BlockingJob([]() -> core::Reply { core::fatal("boom"); });
}
shell::Prepared answering_job(const core::CommandArgs&, core::AppHandle&) {
  return shell::BlockingJob([]() -> core::Reply { return Json{{"answer", 42}}; });
}
shell::Prepared early_refusal(const core::CommandArgs&, core::AppHandle&) {
  return core::Reply(std::unexpected("refused early"));
}

// Skips the table lookup, so a test can run a spec that is not a command of the app.
core::Reply run(const shell::CommandSpec& spec, FakeApp& app) {
  return call_and_wait([&](core::Invocation inv) { app::run_task(spec, std::move(inv), app); }, std::string(spec.name));
}

}  // namespace

TEST(TaskPattern, JoinFailureAnswersTheCommandsTextOrNull) {
  FakeApp app;
  // The fatal error inside the job must not take the test process with it.
  auto previous = core::set_fatal_hook([](const core::FatalInfo&) {});
  // The failure's description takes the place of "{}" in the command's text. With no text given,
  // as in the next check, the same failure is answered with null.
  EXPECT_EQ(error_of(run(shell::CommandSpec::worker("t", failing_job, "open task failed: {}"), app)),
            "open task failed: task panicked with message \"boom\"");
  EXPECT_EQ(*run(shell::CommandSpec::worker("t", failing_job, std::nullopt), app), Json(nullptr));
  core::set_fatal_hook(previous);
  // The extra parentheses are needed because the macro would otherwise split its argument at the
  // comma inside the braces.
  EXPECT_EQ(*run(shell::CommandSpec::worker("t", answering_job, "x: {}"), app), (Json{{"answer", 42}}));
  // The join-failure text applies to jobs only. A refusal from prepare reaches the caller
  // unchanged, without the "x: " prefix.
  EXPECT_EQ(error_of(run(shell::CommandSpec::worker("t", early_refusal, "x: {}"), app)), "refused early");
}

// A runtime that can start no thread beyond its workers: every blocking job is refused.
// The app comes first: the runtime's threads, which its jobs reach it from, are
// joined before it goes.
struct StarvedApp {
  FakeApp app;
  // Throws the error that std::thread itself raises when the system has no thread to give.
  shell::Runtime starved{1, 0, 4, [](std::function<void()>) {
                           throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
                         }};
  // The app points at this object's own member, so a StarvedApp must stay where it was built: in a
  // copy the pointer would still lead to the first one's runtime.
  StarvedApp() { app.runtime_override = &starved; }
};

// A job that never ran fails to join like one that failed: each command
// answers as it does for any join failure, and those that never reject do not.
TEST(TaskPattern, AJobNoThreadCouldBeStartedForIsAnsweredAsAJoinFailure) {
  StarvedApp starved;
  for (const auto& c : app::command_table()) {
    if (!c.prepare) continue;
    // Every text ends in its reason's place.
    const std::string expected =
        c.join_failure ? std::string(c.join_failure->substr(0, c.join_failure->find("{}"))) + "could not start a thread: " : "";
    // The copy keeps the entry's failure settings and swaps only the work. If the stub did run it
    // would answer 42 and fail the checks below, so passing shows that no job was started.
    shell::CommandSpec spec = c;
    spec.prepare = answering_job;
    const core::Reply reply = run(spec, starved.app);
    // There are three outcomes: no text answers null; a text with a reply function gives a
    // successful reply of kind "unavailable" with the text as its reason; a text alone rejects.
    // Only the start is compared, because the system's own error text follows it.
    if (!c.join_failure) {
      EXPECT_EQ(reply, core::Reply(Json(nullptr))) << c.name;
    } else if (c.join_failure_reply) {
      ASSERT_TRUE(reply.has_value()) << c.name << ": " << reply.error();
      EXPECT_EQ((*reply)["kind"], "unavailable") << c.name;
      EXPECT_TRUE((*reply)["reason"].get<std::string>().starts_with(expected)) << reply->dump();
    } else {
      ASSERT_FALSE(reply.has_value()) << c.name;
      EXPECT_TRUE(reply.error().starts_with(expected)) << reply.error();
    }
  }
}

// The commands whose answers never reject, through their own tasks.
TEST(TaskPattern, CommandsThatNeverRejectDoNotWhenNoThreadCanStart) {
  StarvedApp starved;
  // Here the commands' real prepare functions run, so this also covers what they do before their
  // job is handed over.
  for (const char* command : {"orlim_telemetry_consent", "orlim_bundled_cli_version"})
    EXPECT_EQ(call(starved.app, command), core::Reply(Json(nullptr))) << command;
  EXPECT_EQ(call(starved.app, "orlim_wsl_capabilities", {{"distro", "Ubuntu"}}), core::Reply(Json(nullptr)));
  const auto bridge = call(starved.app, "orlim_wsl_bridge");
  ASSERT_TRUE(bridge.has_value()) << bridge.error();
  EXPECT_EQ((*bridge)["kind"], "unavailable");
  const std::string reason = (*bridge)["reason"];
  EXPECT_TRUE(reason.starts_with("the WSL bridge probe task failed: could not start a thread: ")) << reason;
}

TEST(TaskPattern, CommandsThatAnswerNullOnJoinFailure) {
  // The names are listed in full, so a new command without a failure text fails this test until it
  // is added here on purpose.
  std::set<std::string_view> null_on_failure;
  for (const auto& c : app::command_table())
    if (c.prepare && !c.join_failure) null_on_failure.insert(c.name);
  EXPECT_EQ(null_on_failure, (std::set<std::string_view>{"orlim_daemon_port_override", "orlim_telemetry_consent",
                                                         "orlim_bundled_cli_version", "orlim_wsl_capabilities",
                                                         "orlim_wsl_probe"}));
}
