/*
 * Checks how settings are looked up in the environment and in the env object of config.json, both
 * directly and through the commands that reply with them. ORLIM_HOME, or else HOME, decides which
 * folder holds the file; each test points it at a temporary one and sets or clears the variables
 * that would otherwise answer first. An empty environment variable counts as absent, but an empty
 * string in the file is a real value. The file is read anew on each lookup, and one that cannot be
 * used gives no value rather than an error.
 */
#include "core/home_config.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <fstream>

#include "app/dispatcher.hpp"
#include "app/home_commands.hpp"
#include "app/inline_commands.hpp"
#include "core/input_limits.hpp"
#include "support/fake_app.hpp"
#include "support/hostile_files.hpp"

namespace board::app {
namespace {

namespace fs = std::filesystem;
using test::ScopedEnv;
using test::TempDir;

// Replaces any earlier file. Binary mode keeps the byte-order marks and invalid bytes of the cases
// as written, and the unnamed stream closes at the end of its statement, so the text is on disk
// before the next lookup.
void write_config(const fs::path& home, std::string_view text) {
  fs::create_directories(home);
  std::ofstream(home / "config.json", std::ios::binary) << text;
}

// Runs a command through the real handler against the fake app and waits for its reply, so the
// tests see what a caller would get.
core::Reply call(test::FakeApp& app, std::string command, Json args = Json::object()) {
  return test::call_and_wait([&](core::Invocation c) { invoke_handler(c, app); }, std::move(command), std::move(args));
}

struct ConfigCase {
  const char* what;
  const char* text;
  // No value means the lookup found nothing, which differs from an empty string.
  std::optional<std::string> expected;
};

TEST(HomeConfigEnv, ReadsOnlyAStringMemberOfTheEnvObject) {
  // The whole file has to be one valid JSON document: blanks may follow it, but trailing text, a
  // second document or a late byte-order mark voids even a good value. A number is not converted,
  // so 9790 without quotes gives nothing.
  const ConfigCase cases[] = {
      {"string member", R"({"env":{"ORLIM_X":"7"}})", "7"},
      {"empty string is a value", R"({"env":{"ORLIM_X":""}})", ""},
      {"blanks after the document", "{\"env\":{\"ORLIM_X\":\"7\"}} \n\t", "7"},
      {"a UTF-8 byte-order mark before it", "\xEF\xBB\xBF{\"env\":{\"ORLIM_X\":\"7\"}}", "7"},
      {"a byte-order mark after it", "{\"env\":{\"ORLIM_X\":\"7\"}}\xEF\xBB\xBF", std::nullopt},
      {"other members ignored", R"({"a":1,"env":{"B":2,"ORLIM_X":"x y"}})", "x y"},
      {"number member", R"({"env":{"ORLIM_X":9790}})", std::nullopt},
      {"null member", R"({"env":{"ORLIM_X":null}})", std::nullopt},
      {"name is case-sensitive", R"({"env":{"orlim_x":"7"}})", std::nullopt},
      {"text after the document", R"({"env":{"ORLIM_X":"7"}} trailing)", std::nullopt},
      {"two documents", R"({"env":{"ORLIM_X":"7"}}{})", std::nullopt},
      {"env is an array", R"({"env":["ORLIM_X"]})", std::nullopt},
      {"top level is an array", R"([{"env":{"ORLIM_X":"7"}}])", std::nullopt},
      {"no env", R"({"ORLIM_X":"7"})", std::nullopt},
      {"not JSON", "ORLIM_X=7", std::nullopt},
      {"not UTF-8", "{\"env\":{\"ORLIM_X\":\"\xff\"}}", std::nullopt},
      {"empty file", "", std::nullopt},
  };
  for (const auto& c : cases) {
    // A new folder for each case, so no file from an earlier row can answer for this one.
    TempDir dir;
    write_config(dir.path(), c.text);
    EXPECT_EQ(core::home_config_env(dir.path(), "ORLIM_X"), c.expected) << c.what;
  }
}

TEST(HomeConfigEnv, MissingFileOrFolderGivesNone) {
  TempDir dir;
  EXPECT_EQ(core::home_config_env(dir.path(), "ORLIM_X"), std::nullopt);
  EXPECT_EQ(core::home_config_env(dir.path() / "nowhere", "ORLIM_X"), std::nullopt);
  fs::create_directories(dir.path() / "config.json");  // a folder where the file should be
  EXPECT_EQ(core::home_config_env(dir.path(), "ORLIM_X"), std::nullopt);
}

TEST(HomeConfigEnv, IsReadAgainOnEveryLookup) {
  TempDir dir;
  write_config(dir.path(), R"({"env":{"ORLIM_X":"1"}})");
  EXPECT_EQ(core::home_config_env(dir.path(), "ORLIM_X"), "1");
  // The new text has the same length as the old, so a cache that compared only file sizes would
  // still answer "1".
  write_config(dir.path(), R"({"env":{"ORLIM_X":"2"}})");
  EXPECT_EQ(core::home_config_env(dir.path(), "ORLIM_X"), "2");
}

// A config.json that is not a small regular file is not read, and every
// lookup goes on as if it were missing; none of them waits on it.
TEST(HomeConfigEnv, AHostileFileCountsAsMissingForEveryLookup) {
  // Valid text with an answer for each lookup below. If the file were read after all, the first
  // would give "7" and the others "1", and the test would fail.
  const std::string good = R"({"env":{"ORLIM_X":"7","ORLIM_TELEMETRY":"1","ORLIM_DISPATCH_HTTP_PORT":"1"}})";
  for (const auto& [kind, name] : test::hostile_kinds()) {
    SCOPED_TRACE(name);
    TempDir dir;
    const fs::path native = dir.path() / "native", wsl = dir.path() / "wsl";
    test::make_hostile(kind, native / "config.json", core::limits::kHomeConfig, good);
    // A healthy second source, which shows that the consent lookup moves on past the bad file
    // instead of stopping there.
    write_config(wsl, R"({"env":{"ORLIM_TELEMETRY":"no"}})");
    ScopedEnv orlim_home("ORLIM_HOME", native.string());
    // With both variables unset the lookups have to turn to the file; a value from the test
    // machine would answer before it.
    ScopedEnv telemetry("ORLIM_TELEMETRY", std::nullopt);
    ScopedEnv port("ORLIM_DISPATCH_HTTP_PORT", std::nullopt);
    // Capturing has to begin before the first lookup, since the notice is printed once and would
    // otherwise be missed.
    testing::internal::CaptureStderr();
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(core::home_config_env(native, "ORLIM_X"), std::nullopt);
    EXPECT_EQ(read_telemetry_consent([&] { return std::optional(wsl); }), "no");
    test::FakeApp app;
    EXPECT_EQ(call(app, "orlim_daemon_port_override", {{"daemon", "dispatch"}}), core::Reply(Json(nullptr)));
    // One limit for all three lookups together. It catches a slow wait; a lookup that blocked for
    // good would hang the test here.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
    const std::string log = testing::internal::GetCapturedStderr();
    // A refusal is said once per start and file, naming the file.
    const std::string line = "board: ignoring " + (native / "config.json").string();
    // Three lookups met the same file, yet the notice may appear once: the second search starts
    // one character past the first hit and must find nothing. Each kind needs its own notice, so
    // its folder must have a path not yet reported in this process.
    const auto first = log.find(line);
    EXPECT_NE(first, std::string::npos) << log;
    EXPECT_EQ(log.find(line, first + 1), std::string::npos) << log;
  }
}

TEST(OrlimHomeDir, FromOrlimHomeThenHome) {
  struct Case {
    std::optional<std::string> orlim_home, home;
    std::optional<fs::path> expected;
  };
  // ORLIM_HOME is taken as given, relative or with a trailing slash, and gets no ".orlim" added,
  // unlike HOME. Empty counts as unset for both. The last row has invalid UTF-8 and no HOME, so it
  // shows only that such a value is not used itself.
  const Case cases[] = {
      {"relative/home", "/h", fs::path("relative/home")},
      {"/o/", "/h", fs::path("/o/")},
      {"", "/h", fs::path("/h") / ".orlim"},
      {std::nullopt, "/h", fs::path("/h") / ".orlim"},
      {std::nullopt, "", std::nullopt},
      {std::nullopt, std::nullopt, std::nullopt},
      {"\xff", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    ScopedEnv orlim("ORLIM_HOME", c.orlim_home);
    ScopedEnv home("HOME", c.home);
    EXPECT_EQ(core::orlim_home_dir(), c.expected) << c.orlim_home.value_or("<unset>") << " / " << c.home.value_or("<unset>");
  }
}

TEST(OrlimConfigEnv, NoHomeGivesNone) {
  // Both have to go, because HOME alone would still lead to a folder.
  ScopedEnv orlim("ORLIM_HOME", std::nullopt);
  ScopedEnv home("HOME", std::nullopt);
  EXPECT_EQ(core::orlim_config_env("ORLIM_TELEMETRY"), std::nullopt);
}

// The three sources of the consent value, each asked only when the earlier ones give nothing.
TEST(TelemetryConsent, FirstSourceWins) {
  struct Case {
    const char* what;
    std::optional<std::string> env;
    const char* native_config;  // null: no config.json
    const char* wsl_config;     // null: WSL home not ready
    std::optional<std::string> expected;
    // How often the WSL home is asked for. Zero proves that an earlier source ended the search;
    // the value alone could not show that when two sources agree.
    int wsl_lookups;
  };
  // An empty environment value falls through to "off" in the file, while an empty file value is
  // final and leaves the WSL home unasked. In the ill-typed row the native 0 is a number and gives
  // nothing, so the WSL home is asked once and supplies "false".
  const Case cases[] = {
      {"environment first", "0", R"({"env":{"ORLIM_TELEMETRY":"1"}})", R"({"env":{"ORLIM_TELEMETRY":"1"}})", "0", 0},
      {"empty environment is absent", "", R"({"env":{"ORLIM_TELEMETRY":"off"}})", nullptr, "off", 0},
      {"empty config string counts", std::nullopt, R"({"env":{"ORLIM_TELEMETRY":""}})",
       R"({"env":{"ORLIM_TELEMETRY":"1"}})", "", 0},
      {"taken as found", " Yes ", nullptr, nullptr, " Yes ", 0},
      {"WSL home last", std::nullopt, R"({"env":{}})", R"({"env":{"ORLIM_TELEMETRY":"no"}})", "no", 1},
      {"ill-typed native value falls through", std::nullopt, R"({"env":{"ORLIM_TELEMETRY":0}})",
       R"({"env":{"ORLIM_TELEMETRY":"false"}})", "false", 1},
      {"nothing anywhere", std::nullopt, nullptr, nullptr, std::nullopt, 1},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const fs::path native = dir.path() / "native", wsl = dir.path() / "wsl";
    // Without text not even the folder is made, so these rows also cover a home that does not
    // exist.
    if (c.native_config) write_config(native, c.native_config);
    if (c.wsl_config) write_config(wsl, c.wsl_config);
    ScopedEnv telemetry("ORLIM_TELEMETRY", c.env);
    ScopedEnv orlim_home("ORLIM_HOME", native.string());
    int lookups = 0;
    // Counts each request, and returns no path for a home that is not ready.
    const auto consent = read_telemetry_consent([&]() -> std::optional<fs::path> {
      ++lookups;
      if (c.wsl_config) return wsl;
      return std::nullopt;
    });
    EXPECT_EQ(consent, c.expected) << c.what;
    EXPECT_EQ(lookups, c.wsl_lookups) << c.what;
  }
}

TEST(TelemetryConsent, CommandRepliesTheValueOrNull) {
  test::FakeApp app;
  TempDir dir;
  ScopedEnv orlim_home("ORLIM_HOME", dir.path().string());
  {
    // Lives only in this block, so the checks after it start without the value.
    ScopedEnv telemetry("ORLIM_TELEMETRY", "off");
    EXPECT_EQ(call(app, "orlim_telemetry_consent"), core::Reply(Json("off")));
  }
  ScopedEnv telemetry("ORLIM_TELEMETRY", std::nullopt);
  EXPECT_EQ(call(app, "orlim_telemetry_consent"), core::Reply(Json(nullptr)));
  // The reply must be an empty string here and not null, or the caller could not tell a set but
  // empty value from a missing one.
  write_config(dir.path(), R"({"env":{"ORLIM_TELEMETRY":""}})");
  EXPECT_EQ(call(app, "orlim_telemetry_consent"), core::Reply(Json("")));
}

TEST(DaemonPortOverride, EnvironmentThenConfig) {
  struct Case {
    const char* daemon;
    std::optional<std::string> env;
    const char* config;
    Json expected;
  };
  // The text is passed on unchecked, so "not a port" comes back as it stands. Daemon names match
  // exactly: "Dispatch" gets null although both sources hold a value. "deputy" gets null although
  // the file has a variable of the matching form, so the variable name must not simply be built
  // from the daemon's name.
  const Case cases[] = {
      {"dispatch", "9790", R"({"env":{"ORLIM_DISPATCH_HTTP_PORT":"1111"}})", "9790"},
      {"dispatch", "", R"({"env":{"ORLIM_DISPATCH_HTTP_PORT":"not a port"}})", "not a port"},
      {"dispatch", std::nullopt, R"({"env":{"ORLIM_DISPATCH_HTTP_PORT":""}})", ""},
      {"dispatch", std::nullopt, R"({"env":{"ORLIM_DISPATCH_HTTP_PORT":9790}})", nullptr},
      {"dispatch", std::nullopt, "not json", nullptr},
      {"Dispatch", "9790", R"({"env":{"ORLIM_DISPATCH_HTTP_PORT":"1"}})", nullptr},
      {"deputy", std::nullopt, R"({"env":{"ORLIM_DEPUTY_HTTP_PORT":"1"}})", nullptr},
  };
  for (const auto& c : cases) {
    test::FakeApp app;
    TempDir dir;
    write_config(dir.path(), c.config);
    ScopedEnv orlim_home("ORLIM_HOME", dir.path().string());
    ScopedEnv port("ORLIM_DISPATCH_HTTP_PORT", c.env);
    EXPECT_EQ(call(app, "orlim_daemon_port_override", {{"daemon", c.daemon}}), core::Reply(c.expected))
        << c.daemon << " " << c.config;
  }
}

TEST(DaemonPortOverride, EachDaemonHasItsVariable) {
  test::FakeApp app;
  TempDir dir;
  // Four different values in one file, so a daemon tied to the wrong variable shows up as the
  // wrong number.
  write_config(dir.path(), R"({"env":{"ORLIM_DISPATCH_HTTP_PORT":"1","ORLIM_SEQUENCE_HTTP_PORT":"2",
                                      "ORLIM_SCHEDULER_HTTP_PORT":"3","ORLIM_MESSAGING_HTTP_PORT":"4"}})");
  ScopedEnv orlim_home("ORLIM_HOME", dir.path().string());
  const std::pair<const char*, const char*> daemons[] = {
      {"dispatch", "1"}, {"sequence", "2"}, {"scheduler", "3"}, {"messaging", "4"}};
  for (const auto& [daemon, port] : daemons) {
    // All four are cleared, not just the one in question, so that nothing set on the test machine
    // can answer before the file.
    ScopedEnv e1("ORLIM_DISPATCH_HTTP_PORT", std::nullopt), e2("ORLIM_SEQUENCE_HTTP_PORT", std::nullopt),
        e3("ORLIM_SCHEDULER_HTTP_PORT", std::nullopt), e4("ORLIM_MESSAGING_HTTP_PORT", std::nullopt);
    EXPECT_EQ(call(app, "orlim_daemon_port_override", {{"daemon", daemon}}), core::Reply(Json(port))) << daemon;
  }
}

// Each call reads the file again, off the window's thread: an edited port
// counts from the next call, and a file that cannot be read answers none.
TEST(DaemonPortOverride, ReadsTheFileAgainOnEveryCall) {
  test::FakeApp app;
  TempDir dir;
  ScopedEnv orlim_home("ORLIM_HOME", dir.path().string());
  ScopedEnv port("ORLIM_SEQUENCE_HTTP_PORT", std::nullopt);
  write_config(dir.path(), R"({"env":{"ORLIM_SEQUENCE_HTTP_PORT":"9001"}})");
  EXPECT_EQ(call(app, "orlim_daemon_port_override", {{"daemon", "sequence"}}), core::Reply(Json("9001")));
  write_config(dir.path(), R"({"env":{"ORLIM_SEQUENCE_HTTP_PORT":"9003"}})");
  EXPECT_EQ(call(app, "orlim_daemon_port_override", {{"daemon", "sequence"}}), core::Reply(Json("9003")));
  {
    ScopedEnv set("ORLIM_SEQUENCE_HTTP_PORT", "9002");  // the environment is still asked first
    EXPECT_EQ(call(app, "orlim_daemon_port_override", {{"daemon", "sequence"}}), core::Reply(Json("9002")));
  }
  // The old file has to go first, since mkfifo fails on a name that exists.
  fs::remove(dir.path() / "config.json");
  // A pipe with no writer makes an ordinary open for reading wait for ever. The test stops if the
  // pipe cannot be made, because a missing file would also answer null and hide that the case was
  // not tried.
  ASSERT_EQ(::mkfifo((dir.path() / "config.json").c_str(), 0600), 0);
  // Keeps the expected notice about the ignored file out of the test output; its text is checked
  // elsewhere and dropped here.
  testing::internal::CaptureStderr();
  EXPECT_EQ(call(app, "orlim_daemon_port_override", {{"daemon", "sequence"}}), core::Reply(Json(nullptr)));
  testing::internal::GetCapturedStderr();
}

}  // namespace
}  // namespace board::app
