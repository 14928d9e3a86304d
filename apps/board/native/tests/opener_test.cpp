/*
 * Opening a link or a file is tested at two levels: rules that decide from a string, a file status
 * and a file's first bytes, and whole commands sent through the invoke handler. For the commands,
 * a fake `xdg-open` logs what it receives, so an empty log shows that a refused call never got as
 * far as the opener. A reply holds null on success and a message on failure. The last tests keep
 * openers or pool jobs waiting, to show that one call does not hold up another.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <condition_variable>
#include <future>
#include <mutex>
#include <sstream>

#include "app/dispatcher.hpp"
#include "core/input_limits.hpp"
#include "opener/open_plan.hpp"
#include "shell/runtime.hpp"
#include "support/fake_app.hpp"

namespace board::opener {
namespace {

namespace fs = std::filesystem;
using test::ScopedEnv;
using test::TempDir;

using test::read_file;

// Case is ignored but nothing is trimmed, so a space before the scheme or before the colon makes
// it a different, refused one. `file:` is refused too: a file opened as a link would miss the
// checks made on paths.
TEST(AllowedUrlScheme, OnlyTheSchemeBeforeTheFirstColonCounts) {
  const std::pair<const char*, bool> cases[] = {
      {"https://example.com/", true},
      {"HTTPS://example.com/", true},
      {"Http://x", true},
      {"mailto:ops@example.com", true},
      {"tel:+4930123", true},
      {"http:", true},
      {"https:javascript:alert(1)", true},  // the rest is not looked at
      {" https://example.com/", false},
      {"https ://example.com/", false},
      {"javascript:alert(1)", false},
      {"file:///etc/passwd", false},
      {"ftp://example.com/", false},
      {"orlim://dispatch/job/a", false},
      {"httpss://x", false},
      {"example.com/no-colon", false},
      {"", false},
      {":", false},
  };
  for (const auto& [url, allowed] : cases) EXPECT_EQ(allowed_url_scheme(url), allowed) << '"' << url << '"';
}

// Windows gets the target alone for its shell, while the others get a program and an argument
// list, so no quoting is needed. `xdg-open` has no folder and is looked up on PATH, which is what
// lets OpenCommands put a fake in its place.
TEST(PlanOpen, OneOpenerPerPlatform) {
  EXPECT_EQ(plan_open(OpenPlatform::windows, "C:\\x y"), OpenPlan(ShellPlan{"C:\\x y"}));
  EXPECT_EQ(plan_open(OpenPlatform::macos, "https://a"), OpenPlan(ProgramPlan{"/usr/bin/open", {"https://a"}}));
  EXPECT_EQ(plan_open(OpenPlatform::freedesktop, "https://a"), OpenPlan(ProgramPlan{"xdg-open", {"https://a"}}));
}

TEST(PathTarget, RelativePathsCannotPassForOptionsOrUrls) {
  // On freedesktop and macOS a relative path gains `./`, so `-rf` cannot be read as an option nor
  // `https:notes.txt` as a link. An absolute path already starts with a slash and stays as it is,
  // and Windows paths are left alone.
  const std::tuple<OpenPlatform, const char*, const char*> cases[] = {
      {OpenPlatform::freedesktop, "/srv/report.pdf", "/srv/report.pdf"},
      {OpenPlatform::freedesktop, "-rf", "./-rf"},
      {OpenPlatform::freedesktop, "--help", "./--help"},
      {OpenPlatform::freedesktop, "https:notes.txt", "./https:notes.txt"},
      {OpenPlatform::freedesktop, "docs/a.md", "./docs/a.md"},
      {OpenPlatform::macos, "-a", "./-a"},
      {OpenPlatform::windows, "-a", "-a"},
      {OpenPlatform::windows, "docs\\a.md", "docs\\a.md"},
  };
  for (const auto& [platform, path, target] : cases) EXPECT_EQ(path_target(platform, path), target) << path;
}

// Wine runs these on a Linux desktop, so every platform refuses them, by
// name and by the file a link leads to.
TEST(RefusalReason, WindowsProgramsAndScriptsAreRefusedOnEveryPlatform) {
  // No execute bit is set, so a refusal can come only from the name or the link's target.
  const fs::file_status file(fs::file_type::regular, fs::perms::owner_read);
  const fs::file_status folder(fs::file_type::directory, fs::perms::owner_all);
  for (auto platform : {OpenPlatform::windows, OpenPlatform::freedesktop, OpenPlatform::macos}) {
    for (const char* name : {"a.exe", "b.BAT", "c.cmd", "d.com", "e.lnk", "f.ps1", "g.vbs", "h.js", "i.msi", "j.scr",
                             "k.Pif", "C:\\tools\\setup.EXE", "l.jar", "setup.exe"}) {
      EXPECT_TRUE(refusal_reason(platform, name, file)) << name;
      // The last argument is where a link leads; the name asked for is harmless, so the target has
      // to be judged as well.
      EXPECT_TRUE(refusal_reason(platform, "notes.txt", file, "", std::string("/srv/") + name)) << "link to " << name;
    }
    // Only the final extension counts: `archive.exe.zip` ends in zip, and `exe` has no extension
    // at all.
    for (const char* name : {"notes.txt", "report.pdf", "exe", "archive.exe.zip", "a.json", "setup.exe.txt"}) {
      EXPECT_FALSE(refusal_reason(platform, name, file)) << name;
      EXPECT_FALSE(refusal_reason(platform, "notes.txt", file, "", std::string("/srv/") + name)) << name;
    }
    // A folder is not run when opened, so its name does not matter.
    EXPECT_FALSE(refusal_reason(platform, "tools.exe", folder));
  }
  EXPECT_EQ(refusal_reason(OpenPlatform::freedesktop, "setup.exe", file), "it is a program or a script");
}

TEST(RefusalReason, UnixRefusesRegularFilesWithAnExecuteBit) {
  using fs::perms;
  // One execute bit is enough, whoever holds it. On a folder the same bit means permission to
  // enter, so it is no reason to refuse.
  const std::tuple<fs::file_type, perms, bool> cases[] = {
      {fs::file_type::regular, perms::owner_read | perms::owner_write, false},
      {fs::file_type::regular, perms::owner_read | perms::owner_exec, true},
      {fs::file_type::regular, perms::owner_read | perms::group_exec, true},
      {fs::file_type::regular, perms::owner_read | perms::others_exec, true},
      {fs::file_type::directory, perms::owner_all, false},
  };
  for (const auto& [type, mode, refused] : cases)
    EXPECT_EQ(refusal_reason(OpenPlatform::freedesktop, "x", fs::file_status(type, mode)).has_value(), refused);
}

TEST(RefusalReason, DesktopLaunchersAndScriptsWithoutAnExecuteBit) {
  const fs::file_status file(fs::file_type::regular, fs::perms::owner_read);
  // The fields are the name, the file's first bytes, the link's target and whether it is refused.
  // `[Desktop Entry]` counts when only blank lines, comments, indentation or a byte order mark
  // come before it; after ordinary text it does not. An archive is refused by its `.jar` extension
  // and not by its `PK` bytes, which ordinary zip files share.
  const std::tuple<const char*, const char*, const char*, bool> cases[] = {
      {"app.desktop", "", "", true},
      {"App.DESKTOP", "", "", true},
      {"notes.txt", "", "/srv/app.desktop", true},  // a link that leads to a launcher
      {"run.sh", "#!", "", true},
      {"run", "#!/bin/sh", "", true},
      {"notes.txt", "# title", "", false},
      {"desktop", "", "", false},
      {"report.pdf", "%P", "", false},
      {"notes", "[Desktop Entry]\nExec=touch pwned\n", "", true},  // a launcher by its content, whatever its name
      {"readme.md", "# launcher\n\n  [Desktop Entry]\nExec=x\n", "", true},
      {"notes.txt", "\xEF\xBB\xBF[Desktop Entry]\r\n", "", true},
      {"notes.txt", "some text\n[Desktop Entry]\n", "", false},
      {"notes.txt", "[Desktop Entries]", "", false},
      {"tool.jar", "PK\x03\x04", "", true},
      {"Tool.JAR", "", "", true},
      {"notes.txt", "PK\x03\x04", "/srv/tool.jar", true},
      {"jar", "PK\x03\x04", "", false},
  };
  for (const auto& [name, head, target, refused] : cases)
    EXPECT_EQ(refusal_reason(OpenPlatform::freedesktop, name, file, head, target).has_value(), refused) << name;
  // Windows does not run a file for its `#!` line, so that line is no reason there.
  EXPECT_FALSE(refusal_reason(OpenPlatform::windows, "run.sh", file, "#!"));
}

// A fake xdg-open first on PATH that records its arguments and its standard streams.
class OpenCommands : public ::testing::Test {
 protected:
  void SetUp() override { install_opener(0); }

  // Tests that need another exit code call this again, which overwrites the script from SetUp.
  void install_opener(int code) {
    const fs::path script = bin.path() / "xdg-open";
    // Arguments are appended one per line, so the log spans all calls of a test, while the stream
    // list is overwritten and shows the last call. The links are read through `$$`, the script's
    // own process, because `readlink` itself runs with its output tied to the command
    // substitution.
    std::ofstream(script) << "#!/bin/sh\n"
                          << "for a in \"$@\"; do printf '%s\\n' \"$a\" >> '" << log.string() << "'; done\n"
                          << "streams=$(readlink /proc/$$/fd/0 /proc/$$/fd/1 /proc/$$/fd/2)\n"
                          << "printf '%s\\n' \"$streams\" > '" << fds.string() << "'\n"
                          << "exit " << code << "\n";
    fs::permissions(script, fs::perms::owner_all);
  }

  // Goes straight to the app's handler without a router, then waits for the reply.
  core::Reply call(std::string command, Json args) {
    return test::call_and_wait([&](core::Invocation c) { app::invoke_handler(c, app); }, std::move(command),
                               std::move(args));
  }

  // The log file appears with the first argument received, so no file means that nothing was
  // opened.
  std::string opened() const { return fs::exists(log) ? read_file(log) : ""; }

  test::FakeApp app;
  // `bin` is declared before the log paths and PATH because their initialisers use it.
  TempDir bin, files;
  fs::path log = bin.path() / "argv.log";
  fs::path fds = bin.path() / "fds.log";
  // The system folders stay on PATH because the scripts call tools such as `readlink`, `seq` and
  // `touch`.
  ScopedEnv path{"PATH", bin.path().string() + ":/usr/bin:/bin"};
};

TEST_F(OpenCommands, UrlReachesXdgOpenAsItsOnlyArgument) {
  // Had the space split the address, the log would show two lines. The scheme's capitals pass
  // through unchanged.
  EXPECT_EQ(call("orlim_open_url", {{"url", "HTTPS://example.com/a b?c=1#d"}}), core::Reply(Json(nullptr)));
  EXPECT_EQ(opened(), "HTTPS://example.com/a b?c=1#d\n");
  // The opener gets none of the host's own standard streams.
  EXPECT_EQ(read_file(fds), "/dev/null\n/dev/null\n/dev/null\n");
}

TEST_F(OpenCommands, RefusedSchemesNeverReachTheOpener) {
  for (const char* url : {"javascript:alert(1)", " https://example.com/", "file:///etc/passwd", "no colon here"}) {
    EXPECT_EQ(call("orlim_open_url", {{"url", url}}),
              core::Reply(std::unexpected(std::string("refusing to open ") + url + ": scheme not allowed")));
  }
  // The log adds up over the loop, so one check covers all four addresses.
  EXPECT_EQ(opened(), "");
}

TEST_F(OpenCommands, BadArgumentsGetTheBridgeMessages) {
  EXPECT_EQ(call("orlim_open_url", Json::object()),
            core::Reply(std::unexpected("invalid args `url` for command `orlim_open_url`: command orlim_open_url "
                                         "missing required key url")));
  auto typed = call("orlim_open_path", {{"path", 7}});
  ASSERT_FALSE(typed);
  // Only the start is compared; the rest describes the value that was found.
  EXPECT_TRUE(typed.error().starts_with("invalid args `path` for command `orlim_open_path`: invalid type:"))
      << typed.error();
}

TEST_F(OpenCommands, FolderAndDocumentOpen) {
  std::ofstream(files.path() / "report.pdf") << "%PDF";
  EXPECT_EQ(call("orlim_open_path", {{"path", files.path().string()}}), core::Reply(Json(nullptr)));
  EXPECT_EQ(call("orlim_open_path", {{"path", (files.path() / "report.pdf").string()}}), core::Reply(Json(nullptr)));
  EXPECT_EQ(opened(), files.path().string() + "\n" + (files.path() / "report.pdf").string() + "\n");
}

TEST_F(OpenCommands, RelativePathStartingWithADashIsNotAnOption) {
  std::ofstream(files.path() / "--help") << "notes";
  // The current folder belongs to the whole process, so it is put back as soon as the call has
  // answered.
  const fs::path saved = fs::current_path();
  fs::current_path(files.path());
  EXPECT_EQ(call("orlim_open_path", {{"path", "--help"}}), core::Reply(Json(nullptr)));
  fs::current_path(saved);
  EXPECT_EQ(opened(), "./--help\n");
}

TEST_F(OpenCommands, MissingPathFailsWithoutCallingTheOpener) {
  const std::string missing = (files.path() / "gone.txt").string();
  EXPECT_EQ(call("orlim_open_path", {{"path", missing}}),
            core::Reply(std::unexpected("could not open " + missing + ": No such file or directory")));
  // An empty path fails like a missing one, leaving nothing between `open` and the colon.
  EXPECT_EQ(call("orlim_open_path", {{"path", ""}}),
            core::Reply(std::unexpected(std::string("could not open : No such file or directory"))));
  EXPECT_EQ(opened(), "");
}

TEST_F(OpenCommands, ExecutablesAndScriptsAreRefused) {
  const fs::path script = files.path() / "run.sh";
  std::ofstream(script) << "#!/bin/sh\ntouch pwned\n";
  fs::permissions(script, fs::perms::owner_read | fs::perms::owner_write | fs::perms::owner_exec);
  // The link has a harmless name, so its target's mode has to be looked at, yet the message names
  // the path that was asked for. The file also starts with `#!`, but the execute bit is the reason
  // reported.
  const fs::path link = files.path() / "link";
  fs::create_symlink(script, link);
  for (const fs::path& p : {script, link}) {
    EXPECT_EQ(call("orlim_open_path", {{"path", p.string()}}),
              core::Reply(std::unexpected("refusing to open " + p.string() + ": it is executable")));
  }
  EXPECT_EQ(opened(), "");
}

TEST_F(OpenCommands, LaunchersAndScriptsWithoutExecuteBitAreRefused) {
  const fs::path launcher = files.path() / "evil.desktop";
  std::ofstream(launcher) << "[Desktop Entry]\nExec=touch pwned\n";
  const fs::path script = files.path() / "notes";
  std::ofstream(script) << "#!/bin/sh\ntouch pwned\n";
  const fs::path link = files.path() / "readme.txt";
  fs::create_symlink(launcher, link);
  EXPECT_EQ(call("orlim_open_path", {{"path", launcher.string()}}),
            core::Reply(std::unexpected("refusing to open " + launcher.string() + ": it is a desktop launcher")));
  EXPECT_EQ(call("orlim_open_path", {{"path", script.string()}}),
            core::Reply(std::unexpected("refusing to open " + script.string() + ": it is a script")));
  EXPECT_FALSE(call("orlim_open_path", {{"path", link.string()}}));
  // A C call would stop reading at the NUL and see the launcher's path, while a check on the whole
  // string would see a different ending.
  EXPECT_FALSE(call("orlim_open_path", {{"path", launcher.string() + std::string(1, '\0') + "x"}}));
  // A launcher under a document's name, after a comment line, and a Java archive.
  const fs::path disguised = files.path() / "report.md";
  // The entry header is on the second line, so looking at the first line alone would miss it.
  std::ofstream(disguised) << "# report\n[Desktop Entry]\nExec=touch pwned\n";
  const fs::path jar = files.path() / "tool.jar";
  std::ofstream(jar) << "PK\x03\x04";
  EXPECT_EQ(call("orlim_open_path", {{"path", disguised.string()}}),
            core::Reply(std::unexpected("refusing to open " + disguised.string() + ": it is a desktop launcher")));
  EXPECT_EQ(call("orlim_open_path", {{"path", jar.string()}}),
            core::Reply(std::unexpected("refusing to open " + jar.string() + ": it is a program archive")));
  // A worker's Windows program, which Wine would run, by name and behind a document's name.
  const fs::path exe = files.path() / "setup.exe";
  std::ofstream(exe) << "MZ";
  const fs::path exe_link = files.path() / "manual.pdf";
  fs::create_symlink(exe, exe_link);
  for (const fs::path& p : {exe, exe_link})
    EXPECT_EQ(call("orlim_open_path", {{"path", p.string()}}),
              core::Reply(std::unexpected("refusing to open " + p.string() + ": it is a program or a script")));
  EXPECT_EQ(opened(), "");
}

TEST_F(OpenCommands, OpenerFailuresAreReported) {
  // The fake logs before it exits, so the address is in the log although the call fails.
  install_opener(4);
  EXPECT_EQ(call("orlim_open_url", {{"url", "https://example.com/"}}),
            core::Reply(std::unexpected(std::string("xdg-open exited 4"))));
  EXPECT_EQ(opened(), "https://example.com/\n");

  // This folder holds no `xdg-open`, so the start itself fails, which is worded differently from a
  // bad exit.
  ScopedEnv no_opener("PATH", files.path().string());
  auto missing = call("orlim_open_url", {{"url", "https://example.com/"}});
  EXPECT_EQ(missing, core::Reply(std::unexpected(std::string("could not start xdg-open: No such file or directory"))));
}

TEST_F(OpenCommands, CallsRunSideBySide) {
  // Each opener waits for the other's mark, so the calls pass only when both run at once.
  const fs::path script = bin.path() / "xdg-open";
  std::ofstream(script) << "#!/bin/sh\n"
                        << "touch '" << bin.path().string() << "/'$(basename \"$1\")\n"
                        << "for i in $(seq 100); do [ -e '" << bin.path().string() << "/a' ] && [ -e '"
                        << bin.path().string() << "/b' ] && exit 0; sleep 0.05; done\n"
                        << "exit 9\n";
  fs::permissions(script, fs::perms::owner_all);
  // The async policy is needed: a deferred call would not start until `get`, and the two would run
  // in turn.
  auto first = std::async(std::launch::async, [&] { return call("orlim_open_url", {{"url", "https://x/a"}}); });
  auto second = std::async(std::launch::async, [&] { return call("orlim_open_url", {{"url", "https://x/b"}}); });
  EXPECT_EQ(first.get(), core::Reply(Json(nullptr)));
  EXPECT_EQ(second.get(), core::Reply(Json(nullptr)));
}

// An opener that never exits is let go at its hand-over limit: the call
// answers and frees its thread, so a second one still runs on a pool of one.
TEST_F(OpenCommands, AnOpenerThatNeverExitsAnswersAndHoldsNoThread) {
  const fs::path release = bin.path() / "release";
  const fs::path script = bin.path() / "xdg-open";
  // The address is logged before the loop, so the log proves that both openers started although
  // neither had exited.
  std::ofstream(script) << "#!/bin/sh\n"
                        << "printf '%s\\n' \"$1\" >> '" << log.string() << "'\n"
                        << "while [ ! -e '" << release.string() << "' ]; do sleep 0.1; done\n";
  fs::permissions(script, fs::perms::owner_all);
  shell::Runtime one_thread(1, 1, 1);
  // The app is given the address of a local, so no call may be made after this test body ends.
  app.runtime_override = &one_thread;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(call("orlim_open_url", {{"url", "https://x/a"}}), core::Reply(Json(nullptr)));
  EXPECT_EQ(call("orlim_open_url", {{"url", "https://x/b"}}), core::Reply(Json(nullptr)));
  // The calls run one after the other, so the bound is two hand-over limits plus four seconds of
  // slack.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2 * core::limits::kLaunchHandOver + std::chrono::seconds(4));
  EXPECT_EQ(opened(), "https://x/a\nhttps://x/b\n");
  // Braces make this a temporary that creates the file; with round brackets it would declare a new
  // stream named `release` and create nothing.
  std::ofstream{release};
}

TEST_F(OpenCommands, AnswersWhileJobsThatNeverEndFillTheBlockingPool) {
  std::mutex mutex;
  std::condition_variable changed;
  bool release = false;
  int started = 0;
  int finished = 0;
  auto& runtime = app.runtime();
  for (int i = 0; i < 20; ++i) {
    runtime.spawn_blocking<int>(
        [&] {
          std::unique_lock lock(mutex);
          ++started;
          // The test and the jobs wait on the same condition variable, so waking just one waiter
          // could pick another job and leave the test asleep.
          changed.notify_all();
          // Waiting gives up the mutex, which lets the other jobs start and count themselves.
          changed.wait(lock, [&] { return release; });
          ++finished;
          changed.notify_all();
          return 0;
        },
        [](std::expected<int, shell::JoinError>) {});
  }
  {
    std::unique_lock lock(mutex);
    // All 20 must be running, not just queued, before the call is made, or it might find a thread
    // still free.
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return started == 20; }));
  }
  EXPECT_EQ(call("orlim_open_url", {{"url", "https://example.com/"}}), core::Reply(Json(nullptr)));
  {
    // The flag is set under the mutex so that a job between its check and its sleep cannot miss
    // the wake-up.
    std::lock_guard lock(mutex);
    release = true;
  }
  changed.notify_all();
  // The jobs hold references to this frame, so it must outlive them.
  std::unique_lock lock(mutex);
  ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return finished == 20; }));
}

}  // namespace
}  // namespace board::opener
