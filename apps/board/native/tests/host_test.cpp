// What a window host asks of the shell before it calls its own toolkit.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <vector>

#include "shell/app_context.hpp"
#include "shell/asset_headers.hpp"
#include "shell/asset_table.hpp"
#include "shell/executable.hpp"
#include "shell/host_paths.hpp"
#include "shell/navigation.hpp"
#include "shell/page_recovery.hpp"
#include "shell/page_scripts.hpp"
#include "support/fake_app.hpp"

using namespace board::core;
using namespace board::shell;
using board::Json;
namespace fs = std::filesystem;

namespace {

TEST(WindowSize, NeverExceedsTheScreensWorkArea) {
  struct Case {
    WindowSize area, size;
  };
  for (const auto& [area, size] : std::vector<Case>{
           {{1920, 1040}, {900, 600}},  // room enough: the size asked for
           {{960, 540}, {900, 540}},    // 1920 x 1080 at a scale of 2
           {{800, 500}, {800, 500}},
           {{900, 600}, {900, 600}},
           {{0, 0}, {900, 600}},  // no monitor known
       }) {
    EXPECT_EQ(within_area({900, 600}, area), size) << area.width << "x" << area.height;
  }
}

TEST(Navigation, TheViewStaysOnTheAppsOrigin) {
  using enum NavigationKind;
  using enum NavigationVerdict;
  const struct {
    NavigationKind kind;
    const char* target;
    NavigationVerdict verdict;
  } cases[] = {
      {navigation, "orlim-board://localhost/index.html", allow},
      {navigation, "orlim-board://localhost", allow},
      {navigation, "orlim-board://localhost/dispatch?job=1#x", allow},
      {navigation, "orlim-board://localhost.evil/index.html", refuse},
      {navigation, "orlim-board://other/index.html", refuse},
      {navigation, "https://example.com/", refuse},
      {navigation, "http://localhost:1430/", refuse},  // the dev server is an IPC origin, never a place to go
      {navigation, "about:blank", refuse},
      {navigation, "", refuse},
      // A new window is refused even for the app's own pages.
      {new_window, "orlim-board://localhost/index.html", refuse},
      {new_window, "https://example.com/", refuse},
      // A response belongs to a load already decided.
      {response, "https://example.com/", engine_default},
      {response, "", engine_default},
  };
  for (const auto& c : cases)
    EXPECT_EQ(decide_navigation(c.kind, c.target), c.verdict) << static_cast<int>(c.kind) << " " << c.target;
  // The first page is one the rule lets the view load.
  EXPECT_EQ(start_address("index.html"), "orlim-board://localhost/index.html");
  EXPECT_EQ(decide_navigation(navigation, start_address("index.html")), allow);
}

// The page comes back after its web process ends, at most three times in any
// minute; past that, or when a reload fails, the host stops and says so.
TEST(PageRecovery, ReloadsAFewTimesAMinuteThenGivesUp) {
  using enum PageRecovery::Action;
  using namespace std::chrono_literals;
  const struct {
    const char* name;
    std::vector<std::chrono::seconds> ends;  // since the start
    PageRecovery::Action last;
    std::size_t count;
  } cases[] = {
      {"the first end", {0s}, reload, 1},
      {"three in a minute", {0s, 10s, 20s}, reload, 3},
      {"a fourth in the same minute", {0s, 10s, 20s, 59s}, give_up, 4},
      {"a fourth once the first is a minute old", {0s, 10s, 20s, 60s}, reload, 3},
      {"ends spread out never give up", {0s, 70s, 140s, 210s, 280s}, reload, 1},
      {"a burst after a quiet spell", {0s, 1s, 2s, 100s, 101s, 102s, 103s}, give_up, 4},
  };
  const auto start = PageRecovery::Clock::time_point{} + 1000s;
  for (const auto& c : cases) {
    PageRecovery recovery;
    PageRecovery::Decision d{reload, 0};
    for (auto at : c.ends) d = recovery.on_ended(start + at);
    EXPECT_EQ(d.action, c.last) << c.name;
    EXPECT_EQ(d.ends, c.count) << c.name;
  }
}

TEST(PageRecovery, TheOperatorsReloadStartsAfreshAndAFailedReloadGivesUp) {
  using namespace std::chrono_literals;
  const auto t = PageRecovery::Clock::time_point{} + 1000s;
  PageRecovery recovery;
  for (int i = 0; i < 4; ++i) recovery.on_ended(t + std::chrono::seconds(i));
  recovery.on_operator_reload();
  EXPECT_EQ(recovery.on_ended(t + 5s).action, PageRecovery::Action::reload);
  // The reload it started fails: give up; a failure outside a recovery is not ours.
  EXPECT_TRUE(recovery.on_load_failed());
  EXPECT_FALSE(recovery.on_load_failed());
  recovery.on_ended(t + 6s);
  recovery.on_loaded();
  EXPECT_FALSE(recovery.on_load_failed());

  EXPECT_EQ(page_end_log(PageEnd::memory_limit, {PageRecovery::Action::give_up, 4}),
            "board: the page stopped: its web process went over its memory limit (4 times in the last minute); "
            "not loading it again on its own");
  EXPECT_EQ(page_end_log(PageEnd::crashed, {PageRecovery::Action::reload, 1}),
            "board: the page stopped: its web process crashed (1 time in the last minute); loading it again");
}

// Every asset carries the page's policy and its own type, which the web view
// may not second-guess: a script is never taken for a page, nor a page for a script.
TEST(AssetResponse, EveryAssetCarriesThePolicyAndItsOwnType) {
  const std::string policy = "default-src 'self'; script-src 'self' 'sha256-abc='";
  const std::pair<const char*, const char*> cases[] = {
      {"/index.html", "text/html; charset=utf-8"},
      {"/assets/index-abc.js", "text/javascript; charset=utf-8"},
      {"/assets/index-abc.css", "text/css; charset=utf-8"},
      {"/assets/jetbrains-mono-400.woff2", "font/woff2"},
      {"/assets/blob.bin", "application/octet-stream"},
  };
  for (const auto& [key, type] : cases) {
    const std::vector<HeaderField> expected{
        {"Content-Security-Policy", policy}, {"Content-Type", type}, {"X-Content-Type-Options", "nosniff"}};
    EXPECT_EQ(asset_response_headers(policy, content_type_for(key)), expected) << key;
  }
}

EnvLookup env_of(std::map<std::string, std::string> vars) {
  return [vars = std::move(vars)](const char* name) -> std::optional<std::string> {
    auto it = vars.find(name);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

TEST(HostFolders, WebViewStorageFollowsTheXdgFolders) {
  const struct {
    std::map<std::string, std::string> env;
    const char* data;
    const char* cache;
  } cases[] = {
      {{{"HOME", "/home/op"}}, "/home/op/.local/share/com.x/webview", "/home/op/.cache/com.x/webview"},
      {{{"HOME", "/home/op"}, {"XDG_DATA_HOME", "/d"}, {"XDG_CACHE_HOME", "/c"}}, "/d/com.x/webview",
       "/c/com.x/webview"},
      {{{"HOME", "/home/op"}, {"XDG_CACHE_HOME", "/c"}}, "/home/op/.local/share/com.x/webview", "/c/com.x/webview"},
      {{}, "/tmp/.local/share/com.x/webview", "/tmp/.cache/com.x/webview"},
  };
  for (const auto& c : cases) {
    const auto folders = webview_folders("com.x", env_of(c.env));
    EXPECT_EQ(folders.data, fs::path(c.data));
    EXPECT_EQ(folders.cache, fs::path(c.cache));
  }
  // Without HOME no scope may start at the file system's root.
  EXPECT_EQ(scope_home(env_of({{"HOME", "/home/op"}})), fs::path("/home/op"));
  EXPECT_EQ(scope_home(env_of({})), fs::path("/nonexistent"));
}

TEST(HostFolders, ResourcesLieBesideTheInstalledExecutable) {
  EXPECT_EQ(installed_resource_dir("/usr/bin/orlim-board"), fs::path("/usr/share/orlim-board"));
  EXPECT_EQ(installed_resource_dir("/opt/orlim/bin/orlim-board"), fs::path("/opt/orlim/share/orlim-board"));
  EXPECT_EQ(without_deleted_mark("/usr/bin/orlim-board (deleted)"), "/usr/bin/orlim-board");
  EXPECT_EQ(without_deleted_mark("/usr/bin/orlim-board"), "/usr/bin/orlim-board");

  auto exe = current_executable();
  ASSERT_TRUE(exe) << exe.error();
  EXPECT_TRUE(fs::exists(*exe)) << *exe;
  {
    board::test::ScopedEnv none("ORLIM_BOARD_RESOURCE_DIR", std::nullopt);
    EXPECT_EQ(resource_dir(), installed_resource_dir(*exe));
  }
#ifdef BOARD_TEST_HOOKS
  board::test::ScopedEnv elsewhere("ORLIM_BOARD_RESOURCE_DIR", "/elsewhere");
  EXPECT_EQ(resource_dir(), fs::path("/elsewhere"));
#endif
}

// The restarted run is this test binary again, told by the environment to
// run only this test, which then records how it was started.
TEST(Restart, StartsTheSameExecutableAgainWithoutArguments) {
  if (const char* mark = std::getenv("BOARD_TEST_RESTARTED")) {
    std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
    std::ofstream(mark) << std::string(std::istreambuf_iterator<char>(cmdline), {});
    return;
  }
  board::test::TempDir tmp;
  const fs::path mark = tmp.path() / "restarted";
  auto exe = current_executable();
  ASSERT_TRUE(exe) << exe.error();
  pid_t child = -1;
  {
    board::test::ScopedEnv restarted("BOARD_TEST_RESTARTED", mark.string());
    board::test::ScopedEnv only_this("GTEST_FILTER", "Restart.StartsTheSameExecutableAgainWithoutArguments");
    child = ::fork();
    if (child == 0) restart_executable();
  }
  ASSERT_GT(child, 0);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  std::ifstream in(mark, std::ios::binary);
  const std::string cmdline{std::istreambuf_iterator<char>(in), {}};
  EXPECT_EQ(cmdline, exe->string() + std::string(1, '\0'));  // the path alone, no argument
}

// The bridge reads event names and payloads as JSON: a quote or a line
// break in either stays inside its string.
TEST(PageScripts, EventsAndChannelsReachTheBridgeAsJson) {
  EXPECT_EQ(event_script("deep-link://new-url", Json::array({"orlim://x"})),
            R"(window.__ORLIM_SHELL__&&window.__ORLIM_SHELL__.__emit("deep-link://new-url",["orlim://x"]))");
  EXPECT_EQ(event_script("a\"b", Json{{"t", "x\"y\n"}}),
            R"(window.__ORLIM_SHELL__&&window.__ORLIM_SHELL__.__emit("a\"b",{"t":"x\"y\n"}))");
  EXPECT_EQ(channel_script(18446744073709551615ull, Json{{"event", "Stdout"}}),
            R"(window.__ORLIM_SHELL__&&window.__ORLIM_SHELL__.__channel(18446744073709551615,{"event":"Stdout"}))");
}

TEST(PageScripts, TheStorageSeedKeepsOnlyStrings) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {R"({"a":"1","b":2,"c":null,"d":{"x":"y"}})", R"({"a":"1"})"},
      {R"({})", "{}"},
      {R"(["a"])", std::nullopt},
      {R"("a")", std::nullopt},
      {"{", std::nullopt},
  };
  for (const auto& [seed, entries] : cases) {
    const auto script = storage_seed_script(seed);
    ASSERT_EQ(script.has_value(), entries.has_value()) << seed;
    if (entries) {
      EXPECT_NE(script->find("var s=" + *entries + ";"), std::string::npos) << *script;
    }
  }
}

}  // namespace
