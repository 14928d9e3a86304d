/*
 * Checks what the app does around its links and window at start-up: recognising a link argument,
 * passing on a second launch, focusing the window, running the setup steps and registering the URL
 * scheme. A fake app records window calls and emitted events, so most tests compare whole lists of
 * them. The registration tests point the environment at temporary folders and put small shell
 * scripts on PATH in place of the desktop tools, then read back the written entry and the scripts'
 * log. Links flow from a launch's arguments into shared state, from there to an event, and can be
 * asked for later through the plug-in.
 */
#include "app/setup.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <future>
#include <sstream>

#include "app/absolute_url.hpp"
#include "core/input_limits.hpp"
#include "app/scheme_registration.hpp"
#include "shell/plugins/plugins.hpp"
#include "support/fake_app.hpp"
#include "support/hostile_files.hpp"

namespace board::app {
namespace {

namespace fs = std::filesystem;
using test::FakeApp;
using test::ScopedEnv;
using test::TempDir;
using Calls = std::vector<std::string>;

// The calls one full focus makes on the window, in order. Comparing the whole list catches a
// missing, repeated or reordered step.
const Calls kFocus = {"unminimize", "show", "set_focus"};

using test::read_file;

// "ok", or the error.
std::string outcome(const std::expected<void, std::string>& r) { return r ? "ok" : r.error(); }

// A program on PATH that appends its arguments, one per line, to `log` and
// then exits with `code`, printing `err` to standard error.
void fake_tool(const fs::path& dir, const std::string& name, const fs::path& log, int code = 0,
               const std::string& err = "") {
  // Writing the same name again replaces the earlier script, which lets one test change a tool's
  // exit code halfway. `log` and `err` are put between single quotes in the script, so neither may
  // contain one.
  const fs::path file = dir / name;
  // The script logs `$0` first, so the log shows which tool ran and from where. It appends, so the
  // calls of several tools end up in one file in the order they were made.
  std::ofstream(file) << "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" >> '" << log.string() << "'\n"
                      << (err.empty() ? "" : "echo '" + err + "' >&2\n") << "exit " << code << "\n";
  // Without the execute permission the script could not be started as a program.
  fs::permissions(file, fs::perms::owner_all);
}

TEST(AbsoluteUrl, SchemeOfAbsoluteUrlsOnly) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"orlim://dispatch/job/a", "orlim"},
      {"ORLIM://dispatch/job/a", "orlim"},
      {"orlim:", "orlim"},
      {"orlim://", "orlim"},
      {"https://example.com/a?b#c", "https"},
      {"mailto:a@b.c", "mailto"},
      {"a+b-c.d:x", "a+b-c.d"},
      {"", std::nullopt},
      {"orlim", std::nullopt},
      {"/dispatch/job/a", std::nullopt},
      {"1orlim://a", std::nullopt},
      {"or lim://a", std::nullopt},
      {"https://", std::nullopt},
      {"http://exa mple.com/", std::nullopt},
      {"orlim://a b/", std::nullopt},
      {"orlim://host:99999/", std::nullopt},
      {"orlim://host:8080/", "orlim"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(absolute_url_scheme(text), expected) << text;
}

TEST(DeepLinkArgument, ExactlyOneOrlimUrl) {
  const std::pair<std::vector<std::string>, bool> cases[] = {
      {{}, false},
      {{"orlim://dispatch/job/4f1c-9"}, true},
      {{"ORLIM://sequence/run/r_12"}, true},
      {{"orlim://dispatch/job/a", "orlim://dispatch/job/b"}, false},
      {{"--flag", "orlim://dispatch/job/a"}, false},
      {{"https://example.com"}, false},
      {{"orlimx://dispatch/job/a"}, false},
      {{"orlim"}, false},
      {{""}, false},
  };
  for (const auto& [args, forwarded] : cases) {
    const auto link = deep_link_argument(args);
    EXPECT_EQ(link.has_value(), forwarded) << ::testing::PrintToString(args);
    if (link) {
      EXPECT_EQ(*link, args.front()) << "passed on unchanged";
    }
  }
}

// What the deep-link plug-in answers to get_current.
Json current_link(FakeApp& app, const std::shared_ptr<shell::DeepLinks>& links) {
  auto plugin = shell::make_deep_link_plugin(links);
  // The command replies through its invocation, so the helper waits for that reply before the
  // plug-in goes out of scope.
  auto reply = test::call_and_wait(
      [&](core::Invocation c) { shell::run_plugin_command(*plugin, "get_current", std::move(c), {}, app); },
      "plugin:deep-link|get_current");
  // An error is returned as JSON too, so a failed command shows its message in the comparison that
  // called this.
  return reply ? *reply : Json(reply.error());
}

TEST(SecondInstance, ForwardsAnOrlimLinkAndBringsTheWindowForward) {
  FakeApp app;
  shell::DeepLinks links({});
  on_second_instance(app, &links, {"orlim://dispatch/job/4f1c-9"}, "/somewhere");
  const auto events = app.events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].first, "deep-link://new-url");
  EXPECT_EQ(events[0].second, Json::array({"orlim://dispatch/job/4f1c-9"}));
  // Once by the deep-link listener, once by the second launch itself.
  Calls twice = kFocus;
  twice.insert(twice.end(), kFocus.begin(), kFocus.end());
  EXPECT_EQ(app.window.calls, twice);
}

TEST(SecondInstance, OtherLaunchesOnlyBringTheWindowForward) {
  const std::vector<std::string> launches[] = {
      {}, {"orlim://dispatch/job/a", "extra"}, {"https://example.com/"}, {"not a url"}};
  for (const auto& args : launches) {
    // A fresh app for each launch, since the recorded calls would otherwise add up from one case
    // to the next.
    FakeApp app;
    auto links = std::make_shared<shell::DeepLinks>(std::vector<std::string>{"orlim://foreman"});
    on_second_instance(app, links.get(), args, "");
    EXPECT_TRUE(app.events().empty()) << ::testing::PrintToString(args);
    EXPECT_EQ(app.window.calls, kFocus) << ::testing::PrintToString(args);
    // A launch without a usable link must not clear or replace the link the board was started
    // with.
    EXPECT_EQ(current_link(app, links), Json::array({"orlim://foreman"})) << ::testing::PrintToString(args);
  }
  // Without the plug-in's state the link goes nowhere; the window still comes forward.
  FakeApp app;
  on_second_instance(app, nullptr, {"orlim://dispatch"}, "");
  EXPECT_TRUE(app.events().empty());
  EXPECT_EQ(app.window.calls, kFocus);
}

// Launches that come before the main loop turns are carried out together:
// their links in one event, in order, all of them current; the window
// comes forward once (and once more by the deep-link listener).
TEST(SecondInstance, LaunchesBeforeALoopTurnAreOneDelivery) {
  // Keeps posted work instead of running it, so the test decides when the main loop turns.
  struct LaterApp : FakeApp {
    std::vector<std::function<void()>> posted;
    void run_on_main(std::function<void()> work) override { posted.push_back(std::move(work)); }
  } app;
  auto links = std::make_shared<shell::DeepLinks>(std::vector<std::string>{"orlim://foreman"});
  on_second_instance(app, links.get(), {"orlim://dispatch/job/a"}, "");
  on_second_instance(app, links.get(), {"not a link"}, "");
  on_second_instance(app, links.get(), {"orlim://sequence"}, "");
  // The first launch posts the work and the two after it join that same delivery, so three
  // launches leave one callback.
  ASSERT_EQ(app.posted.size(), 1u);
  EXPECT_TRUE(app.events().empty());
  // This one turn delivers both links; the launch without a link adds nothing to the list.
  app.posted.front()();
  const auto events = app.events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].second, Json::array({"orlim://dispatch/job/a", "orlim://sequence"}));
  Calls twice = kFocus;
  twice.insert(twice.end(), kFocus.begin(), kFocus.end());
  EXPECT_EQ(app.window.calls, twice);
  EXPECT_EQ(current_link(app, links), Json::array({"orlim://dispatch/job/a", "orlim://sequence"}));
  // The next launch is a delivery of its own.
  on_second_instance(app, links.get(), {"orlim://foreman"}, "");
  ASSERT_EQ(app.posted.size(), 2u);
  app.posted.back()();
  EXPECT_EQ(app.events().back().second, Json::array({"orlim://foreman"}));
}

TEST(SecondInstance, HandedOverLinkBecomesTheCurrentOne) {
  FakeApp app;
  auto links = std::make_shared<shell::DeepLinks>(std::vector<std::string>{"orlim://foreman"});
  // Before any second launch, the current link is the one given at start-up.
  EXPECT_EQ(current_link(app, links), Json::array({"orlim://foreman"}));
  on_second_instance(app, links.get(), {"orlim://dispatch/job/a"}, "");
  EXPECT_EQ(current_link(app, links), Json::array({"orlim://dispatch/job/a"}));
  on_second_instance(app, links.get(), {"orlim://sequence"}, "");
  // Each delivery replaces the current links; they do not pile up across deliveries.
  EXPECT_EQ(current_link(app, links), Json::array({"orlim://sequence"}));
  // With no link at all the answer is null, not an empty list.
  EXPECT_EQ(current_link(app, std::make_shared<shell::DeepLinks>(std::vector<std::string>{})), Json(nullptr));
}

TEST(DeepLinkListener, FocusesOnlyForAListOfUrls) {
  // The payload must be an array in which each element is an absolute URL string. An empty array
  // passes because it has no element to fail, while one bad element, such as the 7, rejects the
  // whole list. The scheme does not matter here: an `https` link focuses too.
  const std::pair<Json, bool> cases[] = {
      {Json::array({"orlim://dispatch/job/a"}), true},
      {Json::array({"orlim://a", "https://example.com/"}), true},
      {Json::array(), true},
      {Json("orlim://dispatch/job/a"), false},
      {Json::object({{"url", "orlim://a"}}), false},
      {Json::array({"orlim://a", 7}), false},
      {Json::array({"orlim://a", "not a url"}), false},
      {Json(nullptr), false},
  };
  for (const auto& [payload, focused] : cases) {
    FakeApp app;
    on_deep_link(app, payload);
    EXPECT_EQ(app.window.calls, focused ? kFocus : Calls{}) << payload.dump();
  }
}

TEST(FocusMainWindow, EveryStepRunsAndEachFailureIsOneLine) {
  struct Case {
    const char* what;
    std::optional<std::string> unminimize, show, focus;
    std::string expected_stderr;
  };
  // A failed step is reported and the next one still runs. With all three failing, stderr holds
  // three lines in call order, and the window has still received all three calls.
  const Case cases[] = {
      {"all succeed", {}, {}, {}, ""},
      {"unminimize fails", "no wm", {}, {}, "board: could not unminimize the main window: no wm\n"},
      {"show fails", {}, "hidden", {}, "board: could not show the main window: hidden\n"},
      {"focus fails", {}, {}, "refused", "board: could not focus the main window: refused\n"},
      {"all fail", "a", "b", "c",
       "board: could not unminimize the main window: a\nboard: could not show the main window: b\n"
       "board: could not focus the main window: c\n"},
  };
  for (const auto& c : cases) {
    FakeApp app;
    app.window.fail_unminimize = c.unminimize;
    app.window.fail_show = c.show;
    app.window.fail_focus = c.focus;
    ::testing::internal::CaptureStderr();
    focus_main_window(app);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.expected_stderr) << c.what;
    EXPECT_EQ(app.window.calls, kFocus) << c.what;
  }
}

TEST(FocusMainWindow, NoMainWindow) {
  FakeApp app;
  app.has_window = false;
  ::testing::internal::CaptureStderr();
  focus_main_window(app);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "board: no main window to focus\n");
}

TEST(SetupHook, StartsTheBridgeOnItsOwnUnnamedThread) {
  FakeApp app;
  // Carries the thread's id and name out of the setup step; both can only be read from inside that
  // thread.
  std::promise<std::pair<std::thread::id, std::string>> ran;
  auto done = ran.get_future();
  SetupSteps steps{[&](core::AppHandle& handle) {
                     EXPECT_EQ(&handle, &app);
                     ran.set_value({std::this_thread::get_id(), core::current_thread_name()});
                   },
                   [] { return std::expected<void, std::string>(); }};
  ::testing::internal::CaptureStderr();
  // Waits for the returned future so that anything the registration prints is captured before the
  // capture ends. The bridge step is awaited separately through `done`.
  run_setup(app, steps).wait();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  ASSERT_EQ(done.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  const auto [id, name] = done.get();
  // A different id proves that the step did not run on the caller's thread.
  EXPECT_NE(id, std::this_thread::get_id());
  EXPECT_EQ(name, "");
}

TEST(SetupHook, RegistersOffTheCallingThreadAndPrintsOneLineOnFailure) {
  FakeApp app;
  int registrations = 0;
  // Holds the registration step back until the test lets it go, so the two can be ordered without
  // guessing at timing.
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::thread::id registered_on;
  SetupSteps steps{[](core::AppHandle&) {},
                   [&]() -> std::expected<void, std::string> {
                     released.wait();
                     registered_on = std::this_thread::get_id();
                     ++registrations;
                     return std::unexpected("xdg-mime exited 2");
                   }};
  ::testing::internal::CaptureStderr();
  // Returns while the registration still waits.
  auto finished = run_setup(app, steps);
  // The timeout shows that the future stands for the registration itself: the call has come back,
  // yet the work is still blocked on `released`.
  EXPECT_EQ(finished.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  release.set_value();
  // Only once the future is ready may the test read `registered_on` and `registrations`, plain
  // variables written by the other thread.
  ASSERT_EQ(finished.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_NE(registered_on, std::this_thread::get_id());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "board: could not register the orlim:// scheme: xdg-mime exited 2\n");
  EXPECT_EQ(registrations, 1);
}

TEST(DesktopEntry, ExecLineQuotesThePathOnlyWhenItMust) {
  // Covers two layers of escaping. A percent sign is doubled because `%` starts a field code. A
  // path with a reserved character is put in double quotes, where `$`, a backtick, a quote and a
  // backslash get a backslash; then each backslash is doubled again as the file format's own
  // string escape. So `$HOME` becomes `\\$HOME`, and a single backslash in the path ends up as
  // four.
  const std::pair<const char*, const char*> cases[] = {
      {"/opt/orlim/orlim-board", R"(Exec=/opt/orlim/orlim-board %u)"},
      {"/opt/orlim-1.6_b+c=d,e@f/board", R"(Exec=/opt/orlim-1.6_b+c=d,e@f/board %u)"},
      {"/opt/100%/board", R"(Exec=/opt/100%%/board %u)"},
      {"/home/me/My Apps/board", R"(Exec="/home/me/My Apps/board" %u)"},
      {"/home/me/~/board", R"(Exec="/home/me/~/board" %u)"},
      {"/x/it's/b(1)#;&|*?<>", R"(Exec="/x/it's/b(1)#;&|*?<>" %u)"},
      {"/a/$HOME`x`\"q\"", R"(Exec="/a/\\$HOME\\`x\\`\\"q\\"" %u)"},
      {"/a\\b/100%", R"(Exec="/a\\\\b/100%%" %u)"},
  };
  for (const auto& [exe, line] : cases) {
    auto text = desktop_entry_text(exe, kDeepLinkSchemes);
    ASSERT_TRUE(text) << exe;
    // The line ends on both sides make this a match of the whole line, so extra text before or
    // after it would fail.
    EXPECT_NE(text->find(std::string("\n") + line + "\n"), std::string::npos) << *text;
    EXPECT_NE(text->find("\nMimeType=x-scheme-handler/orlim;\n"), std::string::npos) << *text;
  }
  // A line break in the path would split the Exec line in two, so no text is produced for it.
  EXPECT_FALSE(desktop_entry_text("/a\nb", kDeepLinkSchemes));
}

// Redirects the data folder and PATH to temporary folders, so a test neither touches the user's
// own entries nor runs the real desktop tools. Members are initialised in declaration order, and
// the later ones use `data` and `bin`, so those two must stay first.
class SchemeRegistration : public ::testing::Test {
 protected:
  TempDir data, bin;
  fs::path log = bin.path() / "calls.log";
  ScopedEnv xdg{"XDG_DATA_HOME", data.path().string()};
  ScopedEnv path{"PATH", bin.path().string()};
  fs::path entry = data.path() / "applications" / "orlim-board-url-handler.desktop";
};

TEST_F(SchemeRegistration, WritesTheEntryAndRunsTheTools) {
  fake_tool(bin.path(), "update-desktop-database", log);
  fake_tool(bin.path(), "xdg-mime", log);
  ASSERT_EQ(outcome(register_url_schemes(kDeepLinkSchemes)), "ok");

  const std::string text = read_file(entry);
  // The entry has to name the running program, which in this case is the test binary.
  const fs::path exe = fs::read_symlink("/proc/self/exe");
  EXPECT_TRUE(text.starts_with("[Desktop Entry]\n")) << text;
  EXPECT_NE(text.find("\nExec=" + exe.string() + " %u\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nMimeType=x-scheme-handler/orlim;\n"), std::string::npos) << text;
  // Each call is logged as the tool's full path followed by its arguments. The database update on
  // the applications folder comes first, then `xdg-mime default` with the entry's file name and
  // the scheme's MIME type.
  EXPECT_EQ(read_file(log), (bin.path() / "update-desktop-database").string() + "\n" +
                                (data.path() / "applications").string() + "\n" + (bin.path() / "xdg-mime").string() +
                                "\ndefault\norlim-board-url-handler.desktop\nx-scheme-handler/orlim\n");
}

TEST_F(SchemeRegistration, ToolsThatAreMissingAreSkipped) {
  // No script has been put in `bin`, the one folder on PATH, so neither tool can be found. The
  // entry is written all the same.
  ASSERT_EQ(outcome(register_url_schemes(kDeepLinkSchemes)), "ok");
  EXPECT_TRUE(fs::is_regular_file(entry));
}

TEST_F(SchemeRegistration, FallsBackToHomeLocalShare) {
  TempDir home;
  // Removes the variable the fixture has set, so the folder has to be derived from HOME.
  ScopedEnv no_xdg("XDG_DATA_HOME", std::nullopt);
  ScopedEnv env("HOME", home.path().string());
  ASSERT_EQ(outcome(register_url_schemes(kDeepLinkSchemes)), "ok");
  EXPECT_TRUE(fs::is_regular_file(home.path() / ".local/share/applications/orlim-board-url-handler.desktop"));
}

// A user entry named like the package's hides the package's menu entry: the
// handler an earlier board left there goes, anything else of that name stays.
TEST_F(SchemeRegistration, TheFormerHandlerUnderThePackageNameIsRemovedAndNothingElse) {
  const fs::path package_named = data.path() / "applications" / "orlim-board.desktop";
  fs::create_directories(package_named.parent_path());
  // Built for a different program path on purpose: the former entry is recognised by the shape of
  // its text, wherever that board was installed.
  const std::string former = *desktop_entry_text("/opt/old build/orlim-board", kDeepLinkSchemes);
  std::ofstream(package_named) << former;
  ASSERT_EQ(outcome(register_url_schemes(kDeepLinkSchemes)), "ok");
  EXPECT_FALSE(fs::exists(package_named));
  EXPECT_TRUE(fs::is_regular_file(entry));

  // Also starts the board with `%u`, but its remaining lines are not those of the handler, so it
  // counts as the user's own.
  const std::string own = "[Desktop Entry]\nType=Application\nName=Orlim (mine)\nExec=/usr/bin/orlim-board %u\n";
  std::ofstream(package_named) << own;
  ASSERT_EQ(outcome(register_url_schemes(kDeepLinkSchemes)), "ok");
  EXPECT_EQ(read_file(package_named), own);
}

// Whatever else is found under the package's name stays, and is not waited on.
TEST_F(SchemeRegistration, AHostileFileUnderThePackageNameIsLeftAlone) {
  const fs::path package_named = data.path() / "applications" / "orlim-board.desktop";
  const std::string former = *desktop_entry_text("/opt/old build/orlim-board", kDeepLinkSchemes);
  for (const auto& [kind, name] : test::hostile_kinds()) {
    // Uses the very text that would be removed from an ordinary file, so that the kind of file,
    // not its content, is what keeps it in place.
    test::make_hostile(kind, package_named, core::limits::kDesktopEntry, former);
    testing::internal::CaptureStderr();
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(outcome(register_url_schemes(kDeepLinkSchemes)), "ok") << name;
    // A registration that blocked while opening or reading such a file would miss this bound.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5)) << name;
    // Ends the capture and drops the text; what is printed for these files is not part of this
    // test.
    testing::internal::GetCapturedStderr();
    // Looks at the entry itself without following it, so a link that points nowhere still counts
    // as present.
    EXPECT_TRUE(fs::exists(fs::symlink_status(package_named))) << name;
  }
}

TEST(DesktopEntry, OnlyTheBoardsOwnHandlerTextCountsAsTheFormerEntry) {
  const std::string ours = *desktop_entry_text("/home/me/board/orlim-board", kDeepLinkSchemes);
  // Only the program path may differ. Each refused case changes one thing in a valid text: a line
  // is added, the path between `Exec=` and ` %u` is cut out, the 14 characters of `NoDisplay=true`
  // are swapped for the false form, or the ` %u` is dropped.
  const std::pair<std::string, bool> cases[] = {
      {ours, true},
      {*desktop_entry_text("/home/me/My Apps/board", kDeepLinkSchemes), true},
      {ours + "Icon=orlim-board\n", false},
      {std::string(ours).replace(ours.find("Exec="), ours.find(" %u") - ours.find("Exec="), "Exec="), false},
      {std::string(ours).replace(ours.find("NoDisplay=true"), 14, "NoDisplay=false"), false},
      {std::string(ours).replace(ours.find(" %u"), 3, ""), false},
      {"", false},
  };
  for (const auto& [text, former] : cases) EXPECT_EQ(is_former_handler_entry(text, kDeepLinkSchemes), former) << text;
}

TEST_F(SchemeRegistration, FailuresAreReturned) {
  fake_tool(bin.path(), "update-desktop-database", log);
  fake_tool(bin.path(), "xdg-mime", log, 3, "no default handler store");
  // What the tool wrote to standard error follows the exit code after a colon, without its line
  // end.
  EXPECT_EQ(outcome(register_url_schemes(kDeepLinkSchemes)), "xdg-mime exited 3: no default handler store");

  fake_tool(bin.path(), "update-desktop-database", log, 1);
  // The xdg-mime script still exits with 3, but the earlier tool fails first and its error is the
  // one returned. It printed nothing, so no colon follows.
  EXPECT_EQ(outcome(register_url_schemes(kDeepLinkSchemes)), "update-desktop-database exited 1");

  // The applications folder cannot be created under a file.
  fs::remove_all(data.path() / "applications");
  std::ofstream(data.path() / "applications") << "in the way";
  auto blocked = register_url_schemes(kDeepLinkSchemes);
  ASSERT_FALSE(blocked);
  EXPECT_TRUE(blocked.error().starts_with("could not create " + (data.path() / "applications").string()))
      << blocked.error();
}

}  // namespace
}  // namespace board::app
