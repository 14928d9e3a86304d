/*
 * Checks how a fatal error becomes a JSON record under .orlim/crash in the home folder, what the
 * file is called and which source line it names. The first tests pass made-up FatalInfo values
 * straight to the naming, record and writing functions. The later ones raise real errors, on the
 * test's thread, on others and in child processes, and read back what the installed hook wrote.
 * The fatal hook and the working directory belong to the whole process, so tests that replace them
 * put the old value back at the end.
 */
#include "app/crash_hook.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <stdexcept>
#include <sstream>
#include <thread>

#include "../tools/crash_sites.hpp"
#include "core/throw_site.hpp"
#include "support/fake_app.hpp"

namespace board::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using test::ScopedEnv;
using test::TempDir;

using test::read_file;

// With the error_code overload a missing crash folder gives an empty list instead of an exception.
// The sort makes the result independent of directory order, but it compares text, not time or
// count: "42-10.json" comes before "42-9.json".
std::vector<fs::path> crash_files(const fs::path& home) {
  std::vector<fs::path> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(home / ".orlim" / "crash", ec)) out.push_back(e.path());
  std::sort(out.begin(), out.end());
  return out;
}

// The count part of "{ms}-{count}.json".
std::uint64_t count_of(const fs::path& file) {
  // The stem drops ".json" and the count starts after the first dash, so "1734300000123-12.json"
  // gives 12. stoull throws if no number stands there, which fails the calling test.
  const std::string stem = file.stem().string();
  return std::stoull(stem.substr(stem.find('-') + 1));
}

// The location is fixed, so expected records can spell it out as "src/lib/run.cpp:61:5". The true
// marks the message as real text; with false the record ignores it and uses a stock sentence.
core::FatalInfo info(std::string message, std::string thread = "main") {
  return core::FatalInfo{std::move(message), true, "src/lib/run.cpp", 61, 5, std::move(thread)};
}

// Puts a recording hook behind the crash hook for one test, restoring the chain after.
class HookChain {
 public:
  // The order matters. The recording hook goes in first, so that install_crash_hook finds it as
  // the previous hook and calls it after writing. The other way round, set_fatal_hook would
  // replace the crash hook and no file would appear.
  explicit HookChain(std::function<void(const core::FatalInfo&)> previous) {
    saved_ = core::set_fatal_hook(std::move(previous));
    install_crash_hook();
  }
  ~HookChain() { core::set_fatal_hook(saved_); }

 private:
  // The hook in force before either of the two was set, so putting it back removes both at once.
  core::FatalHook saved_;
};

TEST(CrashFileName, MillisecondsThenCount) {
  const system_clock::time_point epoch{};
  struct Case {
    system_clock::time_point when;
    std::uint64_t count;
    const char* expected;
  };
  // 1,999,999 ns is 1.999999 ms and is cut to 1, not rounded to 2. Five seconds before the epoch
  // would be -5000; it is held at 0, so the name never starts with a minus sign that count_of
  // would take for the separator.
  const Case cases[] = {
      {epoch + milliseconds(1734300000123), 0, "1734300000123-0.json"},
      {epoch + nanoseconds(1'999'999), 12, "1-12.json"},  // sub-millisecond part dropped
      {epoch, 3, "0-3.json"},
      {epoch - seconds(5), 7, "0-7.json"},  // before the epoch
  };
  for (const auto& c : cases) EXPECT_EQ(crash_file_name(c.when, c.count), c.expected);
}

TEST(CrashFile, CompactRecordInKeyOrderWithoutTrailingNewline) {
  TempDir home;
  const auto when = system_clock::time_point{} + milliseconds(42);
  auto written = write_crash_file(info("bad \"state\"\n\tand \\ \x01 é"), home.path(), when);
  ASSERT_TRUE(written);
  EXPECT_EQ(written->parent_path(), home.path() / ".orlim" / "crash");
  // Only the millisecond part is compared, because the count is chosen inside write_crash_file and
  // the test cannot know it beforehand.
  EXPECT_TRUE(written->filename().string().starts_with("42-")) << *written;
  // Compared byte for byte, so a changed key order, added space or final newline fails here. The
  // version is part of the text and has to be updated with the one the record carries.
  EXPECT_EQ(read_file(*written),
            R"({"location":"src/lib/run.cpp:61:5","message":"bad \"state\"\n\tand \\ \u0001 é","thread":"main",)"
            R"("version":"1.6.1"})");
}

TEST(CrashFile, PayloadAndThreadFallbacks) {
  struct Case {
    core::FatalInfo info;
    const char* message;
    const char* thread;
  };
  // An empty message marked as text is kept empty. The stock sentence depends on the flag alone,
  // which is why "ignored" is dropped in the second case. An empty thread name turns into
  // "unnamed".
  const Case cases[] = {
      {{"", true, "f.cpp", 1, 1, "board-worker"}, "", "board-worker"},
      {{"ignored", false, "f.cpp", 1, 1, "main"}, "panicked with a non-string payload", "main"},
      {{"boom", true, "f.cpp", 1, 1, ""}, "boom", "unnamed"},
  };
  for (const auto& c : cases) {
    const auto record = crash_record(c.info);
    EXPECT_EQ(record["message"], c.message);
    EXPECT_EQ(record["thread"], c.thread);
  }
  TempDir home;
  // Byte 0xFF occurs in no valid UTF-8. The record must still be written, with U+FFFD (bytes EF BF
  // BD) in its place.
  auto written = write_crash_file({"not utf-8 \xff", true, "f.cpp", 1, 1, ""}, home.path(), system_clock::now());
  ASSERT_TRUE(written) << "text that is not UTF-8 must not stop the record";
  EXPECT_EQ(Json::parse(read_file(*written))["message"], "not utf-8 \xEF\xBF\xBD");
}

TEST(CrashFile, TwoErrorsInOneMillisecondGetTwoFiles) {
  TempDir home;
  // Both calls get the same time, so the names can differ only in their count. The second count is
  // exactly one higher because nothing else writes a crash file between the two calls.
  const auto when = system_clock::now();
  auto first = write_crash_file(info("one"), home.path(), when);
  auto second = write_crash_file(info("two"), home.path(), when);
  ASSERT_TRUE(first && second);
  EXPECT_NE(*first, *second);
  EXPECT_EQ(count_of(*second), count_of(*first) + 1);
  EXPECT_EQ(Json::parse(read_file(*first))["message"], "one");
  EXPECT_EQ(Json::parse(read_file(*second))["message"], "two");
}

TEST(CrashFile, CountsConcurrentErrorsApart) {
  TempDir home;
  const auto when = system_clock::now();
  std::vector<std::thread> threads;
  // The eight threads share one time stamp. If two of them drew the same count they would write to
  // the same name, and fewer than eight files would be left. The index is captured by value
  // because the loop goes on changing it while the threads run.
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&, i] { write_crash_file(info("t" + std::to_string(i)), home.path(), when); });
  for (auto& t : threads) t.join();
  EXPECT_EQ(crash_files(home.path()).size(), 8u);
}

TEST(CrashHook, WritesUnderHomeThenRunsThePreviousHook) {
  TempDir home;
  ScopedEnv env("HOME", home.path().string());
  std::vector<std::string> seen;
  // The hook is called directly with its previous hook as an argument, so nothing is installed and
  // there is no chain to restore. Counting the files inside the previous hook is what proves the
  // order: a file written afterwards would not be there yet.
  crash_report_hook(
      [&](const core::FatalInfo& i) {
        seen.push_back(i.message);
        EXPECT_EQ(crash_files(home.path()).size(), 1u) << "the file is written before the previous hook runs";
      },
      info("boom"));
  EXPECT_EQ(seen, std::vector<std::string>{"boom"});
}

TEST(CrashHook, NothingWrittenWithoutAUsableHome) {
  TempDir cwd;
  const fs::path saved = fs::current_path();
  fs::current_path(cwd.path());  // a wrongly joined empty HOME would land here
  struct Case {
    const char* what;
    std::optional<std::string> home;
  };
  TempDir blocked;
  // A regular file with the folder's name makes it impossible to create .orlim/crash below it, so
  // the write fails although HOME itself is fine.
  std::ofstream(blocked.path() / ".orlim") << "a file, not a folder";
  const Case cases[] = {
      {"unset", std::nullopt},
      {"empty", ""},
      {"HOME/.orlim is a file", blocked.path().string()},
  };
  for (const auto& c : cases) {
    ScopedEnv env("HOME", c.home);
    int previous_runs = 0;
    // A record that cannot be written must neither throw out of the hook nor keep the previous
    // hook from running, and that hook must run once, not twice.
    crash_report_hook([&](const core::FatalInfo&) { ++previous_runs; }, info("boom"));
    EXPECT_EQ(previous_runs, 1) << c.what;
  }
  // An empty HOME joined with ".orlim/crash" would be a relative path and leave a folder here.
  EXPECT_TRUE(fs::is_empty(cwd.path()));
  EXPECT_TRUE(fs::is_regular_file(blocked.path() / ".orlim"));
  // Later tests share the working directory, so it is put back before cwd goes out of scope.
  fs::current_path(saved);
}

// The whole chain: a fatal error raised by shell::fatal reaches the crash hook
// with its source location and thread, and the previous hook still runs.
TEST(CrashHook, FatalErrorsOfAnyThreadAreRecorded) {
  TempDir home;
  ScopedEnv env("HOME", home.path().string());
  // A plain int is enough: the first thread is joined before the second starts, and both before
  // the value is read.
  int previous_runs = 0;
  // Declared after home and env, so it is destroyed first and the crash hook is gone before HOME
  // and the folder are.
  HookChain chain([&](const core::FatalInfo&) { ++previous_runs; });

  unsigned fatal_line = 0;
  std::thread named([&] {
    core::set_thread_name("generated-app-context");
    core::run_catching_fatal([&] {
      // __LINE__ + 1 means the very next line, so the call to core::fatal has to stay directly
      // below, with no comment or blank line between them.
      fatal_line = __LINE__ + 1;
      core::fatal("forced failure of the application context");
    });
  });
  named.join();
  // An int carries no message and this thread is never given a name, so both fallbacks show up in
  // one record.
  std::thread unnamed([] { core::run_catching_fatal([] { throw 42; }); });
  unnamed.join();

  EXPECT_EQ(previous_runs, 2);
  const auto files = crash_files(home.path());
  ASSERT_EQ(files.size(), 2u);
  std::vector<Json> records;
  for (const auto& f : files) records.push_back(Json::parse(read_file(f)));
  // File names say when a record was written, not which thread it came from. Sorting by thread
  // name puts "generated-app-context" before "unnamed" and fixes the indexes used below.
  std::sort(records.begin(), records.end(), [](const Json& a, const Json& b) { return a["thread"] < b["thread"]; });

  EXPECT_EQ(records[0]["message"], "forced failure of the application context");
  EXPECT_EQ(records[0]["thread"], "generated-app-context");
  const std::string location = records[0]["location"];
  EXPECT_NE(location.find("crash_hook_test.cpp:" + std::to_string(fatal_line) + ":"), std::string::npos) << location;

  EXPECT_EQ(records[1]["message"], "panicked with a non-string payload");
  EXPECT_EQ(records[1]["thread"], "unnamed");
}

// These globals carry the throwing line out to the test that compares it. Each is set just above
// the statement that throws, so nothing may be put between the two.
unsigned bounds_fault_line = 0;
// The index equals the size, one past the last element, so at() throws for a vector of whatever
// length, an empty one included. Without noinline the function could be merged into its caller and
// have no stack frame of its own.
[[gnu::noinline]] int read_past_the_end(const std::vector<int>& values) {
  bounds_fault_line = __LINE__ + 1;
  return values.at(values.size());
}

unsigned guarded_line = 0;
[[noreturn]] void fail_in_guarded_thread() {
  guarded_line = __LINE__ + 1;
  throw std::logic_error("guarded thread failed");
}

unsigned unguarded_line = 0;
[[noreturn]] void fail_with_nobody_catching() {
  unguarded_line = __LINE__ + 1;
  throw std::runtime_error("nobody catches this");
}

// Only the board's own files are throw sites, wherever the tree was built:
// glibc's debug symbols name their files relative ("../sysdeps/..."),
// library headers live under /usr/include, a package may be built from
// /usr/src, and a compiler cache names ours relative to the build folder.
TEST(ThrowSite, OnlyFilesOfTheSourceTreeAreOwnSources) {
  // Dots are resolved before the path is judged: "../../apps/board/native/../../../include/x.h"
  // steps back over native, board and apps and ends outside the tree. Backslashes count as
  // separators, "native-old" shows that whole folder names are compared, and the bare native
  // folder is refused because it names no file.
  const std::pair<const char*, bool> cases[] = {
      {"/home/dev/board/apps/board/native/tools/crash_probe.cpp", true},
      {"../../apps/board/native/src/lib/run.cpp", true},  // as a compiler cache names it
      {"/usr/src/orlim-board/apps/board/native/src/lib/dispatch.cpp", true},
      {"/usr/src/orlim-board/build/package/../../apps/board/native/src/lib/run.cpp", true},
      {"C:\\build\\board\\apps\\board\\native\\src\\wsl\\wsl_bridge.cpp", true},
      {"/home/dev/board/apps/board/native/./src/../src/lib/run.cpp", true},
      {"../sysdeps/nptl/libc_start_call_main.h", false},
      {"./csu/../csu/libc-start.c", false},
      {"../../../../src/libstdc++-v3/src/c++11/functexcept.cc", false},
      {"/usr/include/c++/12/bits/stl_vector.h", false},
      {"/usr/include/nlohmann/json.hpp", false},
      {"/home/dev/board/apps/board/native/../../../etc/passwd", false},
      {"../../apps/board/native/../../../include/x.h", false},
      {"/home/dev/board/apps/board/native-old/src/lib/run.cpp", false},
      {"/home/dev/board/apps/board/native", false},
      {"/home/dev/board/apps/board/native/", false},
      {"", false},
  };
  for (const auto& [file, own] : cases) EXPECT_EQ(core::is_own_source(file), own) << file;
}

// A failure inside library code inlined into a board function (a bounds check,
// a JSON look-up or conversion, an empty optional) is recorded at the board's
// line. The fixture is compiled with the operator package's debug flags: when
// the executable lacks the records of inlined calls, the library header's
// frame is skipped and the caller's line is named instead.
TEST(ThrowSite, InlinedLibraryFailuresAreRecordedAtTheBoardLine) {
#ifndef BOARD_HAVE_BACKTRACE
  GTEST_SKIP() << "built without line tables for throw sites";
#endif
  // The forced failures go to a hook that does nothing, so they leave no crash files and reach no
  // other hook.
  const core::FatalHook saved = core::set_fatal_hook([](const core::FatalInfo&) {});
  for (const auto& site : tools::inlined_library_failures()) {
    SCOPED_TRACE(site.name);
    unsigned line = 0;
    // The fixture reports through the reference which line is about to fail, and
    // run_catching_fatal returns the location it recorded. The two must agree.
    const auto failure = core::run_catching_fatal([&] { site.fail(line); });
    ASSERT_TRUE(failure.has_value());
    EXPECT_TRUE(failure->file.ends_with("/tools/crash_sites.cpp")) << failure->file;
    EXPECT_EQ(failure->line, line);
    EXPECT_NE(line, 0u);
  }
  core::set_fatal_hook(saved);
}

// Cuts the build's folders off, so "/src/tests/crash_hook_test.cpp:120:0" becomes
// "crash_hook_test.cpp:120:0". A location in another file is returned whole, so a failed
// comparison shows where the record pointed instead.
std::string location_in_this_file(const Json& record) {
  const std::string location = record["location"];
  const auto at = location.find("crash_hook_test.cpp:");
  return at == std::string::npos ? location : location.substr(at);
}

// Exceptions caught by a job, by a thread guard or by nobody at all are each
// recorded at the line that threw them, so two faults never share a location.
TEST(CrashHook, ExceptionsAreRecordedWhereTheyWereThrown) {
#ifndef BOARD_HAVE_BACKTRACE
  GTEST_SKIP() << "built without line tables for throw sites";
#endif
  TempDir home;
  ScopedEnv env("HOME", home.path().string());
  HookChain chain([](const core::FatalInfo&) {});

  unsigned job_line = 0;
  core::run_catching_fatal([&] {
    job_line = __LINE__ + 1;
    throw std::runtime_error("job failed");
  });
  core::run_catching_fatal([] { read_past_the_end({1, 2}); });

  // EXPECT_EXIT runs its statement in a child process, which has to end with code 101. The child
  // inherits HOME and the hook chain, so its record lands in the same folder and is read below.
  EXPECT_EXIT(std::thread([] { core::guard_thread_entry(fail_in_guarded_thread); }).join(),
              ::testing::ExitedWithCode(101), "");
  EXPECT_EXIT(
      {
        core::install_terminate_handler();
        std::thread(fail_with_nobody_catching).join();
      },
      ::testing::ExitedWithCode(101), "");
  // The lines are set in the dying children; set them here too.
  guarded_line = unguarded_line = 0;
  // EXPECT_THROW catches both exceptions, so the lines are set without the hook running or a
  // further file being written.
  EXPECT_THROW(fail_in_guarded_thread(), std::logic_error);
  EXPECT_THROW(fail_with_nobody_catching(), std::runtime_error);

  // Records are looked up by message because the file order does not tell the faults apart. A
  // missing record reads as an empty string and fails its comparison.
  std::map<std::string, std::string> where;
  for (const auto& f : crash_files(home.path())) {
    const Json record = Json::parse(read_file(f));
    where[record["message"]] = location_in_this_file(record);
  }
  const auto at = [](unsigned line) { return "crash_hook_test.cpp:" + std::to_string(line) + ":0"; };
  EXPECT_EQ(where["job failed"], at(job_line));
  // The key is libstdc++'s own wording for index 2 in a vector of size 2, so it changes with the
  // standard library or with the vector passed above.
  EXPECT_EQ(where["vector::_M_range_check: __n (which is 2) >= this->size() (which is 2)"], at(bounds_fault_line));
  EXPECT_EQ(where["guarded thread failed"], at(guarded_line));
  EXPECT_EQ(where["nobody catches this"], at(unguarded_line));
}

}  // namespace
}  // namespace board::app
