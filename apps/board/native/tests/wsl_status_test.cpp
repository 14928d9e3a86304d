// The WSL status record: where the distribution's Orlim home is, how it is
// kept and forgotten, and path translation into the distribution.
#include <gtest/gtest.h>

#include <future>
#include <optional>
#include <thread>

#include "fixtures/wsl/fake_wsl.hpp"
#include "core/input_limits.hpp"
#include "support/hostile_files.hpp"
#include "core/fatal.hpp"
#include "wsl/wsl_path.hpp"
#include "wsl/wsl_run.hpp"
#include "wsl/wsl_status.hpp"

using namespace board;
using namespace board::test;
using board::wsl::ArgList;
using Calls = std::vector<std::vector<std::string>>;

namespace {

// The `:-` form falls back to `$HOME/.orlim` when ORLIM_HOME is unset and also when it is empty.
// The fake matches this text as one whole argument, and the timeout test expects it word for word
// in the reason.
const std::string kHomeScript = "echo \"${ORLIM_HOME:-$HOME/.orlim}\"";
// Asked when the environment, config.json and the kept record give no usable name; the row
// starting with a star is the default distro.
const ArgList kList = {"--list", "--verbose"};
// There is no `-d` here, so wsl.exe picks the default distro itself and its login shell prints its
// own name. This is the last source, tried after the list yields nothing usable.
const ArgList kDefault = {"-e", "sh", "-lc", "echo \"$WSL_DISTRO_NAME\""};

// `-l` makes it a login shell, so an ORLIM_HOME set in the profile is seen. The same list serves
// as the rule's key and as the expected call, so the two cannot drift apart.
ArgList home_query(const std::string& distro) { return {"-d", distro, "-e", "sh", "-lc", kHomeScript}; }

// The rule fits one distro's question only. A probe that chose another distro would miss it and
// get the fake's exit 99 instead.
Json home_answer(const std::string& distro, const std::string& printed, int code = 0) {
  return rule(home_query(distro), {{"stdout", utf8(printed)}, {"code", code}});
}

std::string record_of(const wsl::WslBridgeRecord& r) { return wsl::wsl_bridge_record_json(r).dump(); }

// One run of the probe: what the machine holds, what the fake wsl.exe answers, and the record and
// process calls that must follow.
struct ProbeCase {
  std::string name;
  std::map<std::string, std::string> env;
  // nullopt writes no file at all, which differs from a file with unreadable content such as "not
  // json".
  std::optional<std::string> config_json, record_json;
  std::vector<Json> rules;
  // Windows paths that exist as directories. A printed home found here gives "ready"; one that is
  // not gives "homeMissing".
  std::set<std::string> folders;
  Json expected;
  // The complete list in order, so a needless extra question fails the case just as a missing one
  // does.
  Calls calls;
};

}  // namespace

// The bridge record outlives a single test because it is kept for the whole process. Resetting on
// both sides stops a record from leaking in from an earlier test or out to a later one.
class WslStatusTest : public ::testing::Test {
 protected:
  void SetUp() override { wsl::reset_wsl_bridge(); }
  void TearDown() override { wsl::reset_wsl_bridge(); }
};

// The name is looked for in the environment, config.json, the kept record, the starred row of the
// list, and last the login shell. An unusable environment name ends the search with a reason,
// while an unusable recorded one is passed over. The chosen distro is then asked for its home, and
// the answer is checked against the directories on the Windows side.
TEST_F(WslStatusTest, ChoosesTheDistroAndFindsItsHome) {
  const std::string ubuntu_home = "\\\\wsl.localhost\\Ubuntu\\home\\me\\.orlim";
  // The Windows home is the distro's share followed by the Linux path with its slashes turned:
  // Debian and "/root/.orlim" give "\\wsl.localhost\Debian\root\.orlim". The Arch case shows that
  // the "\\wsl$" share is accepted when the home exists only there; when neither exists, the
  // "wsl.localhost" form is reported.
  const std::vector<ProbeCase> cases = {
      {"environment name, trimmed; nothing else asked",
       {{"ORLIM_WSL_DISTRO", "  Ubuntu \t"}},
       "{\"env\":{\"ORLIM_WSL_DISTRO\":\"Debian\"}}",
       "{\"distro\":\"Arch\"}",
       {home_answer("Ubuntu", "/home/me/.orlim\n")},
       {ubuntu_home},
       {{"kind", "ready"}, {"distro", "Ubuntu"}, {"linuxHome", "/home/me/.orlim"}, {"windowsHome", ubuntu_home}},
       {home_query("Ubuntu")}},
      {"unusable environment name ends the probe",
       {{"ORLIM_WSL_DISTRO", " Ub untu "}},
       "{\"env\":{\"ORLIM_WSL_DISTRO\":\"Debian\"}}",
       std::nullopt,
       {},
       {},
       {{"kind", "unavailable"},
        {"reason", "ORLIM_WSL_DISTRO names \"Ub untu\", which is not a usable WSL distro name"}},
       {}},
      {"blank environment value counts as absent; config.json is trimmed",
       {{"ORLIM_WSL_DISTRO", "   "}},
       "{\"env\":{\"ORLIM_WSL_DISTRO\":\" Debian \"}}",
       std::nullopt,
       {home_answer("Debian", "/root/.orlim")},
       {},
       {{"kind", "homeMissing"},
        {"distro", "Debian"},
        {"linuxHome", "/root/.orlim"},
        {"windowsHome", "\\\\wsl.localhost\\Debian\\root\\.orlim"}},
       {home_query("Debian")}},
      {"config.json number skipped; the recorded distro is used",
       {},
       "{\"env\":{\"ORLIM_WSL_DISTRO\":7}}",
       "{\"step\":\"configure\",\"distro\":\"Arch\"}",
       {home_answer("Arch", "/home/a/.orlim")},
       {"\\\\wsl$\\Arch\\home\\a\\.orlim"},
       {{"kind", "ready"},
        {"distro", "Arch"},
        {"linuxHome", "/home/a/.orlim"},
        {"windowsHome", "\\\\wsl$\\Arch\\home\\a\\.orlim"}},
       {home_query("Arch")}},
      {"unusable recorded distro; the UTF-16LE list names the default",
       {},
       "{\"env\":{\"ORLIM_WSL_DISTRO\":\"  \"}}",
       "{\"distro\":\"-bad\"}",
       {rule(kList, {{"stdout", utf16("  NAME            STATE           VERSION\r\n"
                                      "  Debian          Stopped         2\r\n"
                                      "* Ubuntu-22.04    Running         2\r\n",
                                      true)}}),
        home_answer("Ubuntu-22.04", "/home/me/.orlim")},
       {},
       {{"kind", "homeMissing"},
        {"distro", "Ubuntu-22.04"},
        {"linuxHome", "/home/me/.orlim"},
        {"windowsHome", "\\\\wsl.localhost\\Ubuntu-22.04\\home\\me\\.orlim"}},
       {kList, home_query("Ubuntu-22.04")}},
      {"a failed list leads to the login shell's answer",
       {},
       std::nullopt,
       "not json",
       {rule(kList, {{"code", 1}}), rule(kDefault, {{"stdout", utf8("\n  Alpine  \n")}}),
        home_answer("Alpine", "/home/al/.orlim")},
       {},
       {{"kind", "homeMissing"},
        {"distro", "Alpine"},
        {"linuxHome", "/home/al/.orlim"},
        {"windowsHome", "\\\\wsl.localhost\\Alpine\\home\\al\\.orlim"}},
       {kList, kDefault, home_query("Alpine")}},
      {"an unusable starred word, then a silent login shell",
       {},
       std::nullopt,
       std::nullopt,
       {rule(kList, {{"stdout", utf8("* !weird Running 2\n")}}), rule(kDefault, {{"stdout", utf8("\n")}})},
       {},
       {{"kind", "unavailable"}, {"reason", "no default WSL distro answered; set ORLIM_WSL_DISTRO to name one"}},
       {kList, kDefault}},
      {"the login shell question fails",
       {},
       std::nullopt,
       std::nullopt,
       {rule(kList, {{"stdout", utf8("no star here\n")}}),
        rule(kDefault, {{"stderr", utf8("  There is no distribution.\r\n")}, {"code", 1}})},
       {},
       {{"kind", "unavailable"}, {"reason", "wsl.exe exited 1: There is no distribution."}},
       {kList, kDefault}},
      {"a greeting before the home",
       {{"ORLIM_WSL_DISTRO", "Ubuntu"}},
       std::nullopt,
       std::nullopt,
       {home_answer("Ubuntu", "Welcome to Ubuntu\n/home/me/.orlim\n")},
       {},
       {{"kind", "unavailable"}, {"reason", "the \"Ubuntu\" distro printed no orlim home path"}},
       {home_query("Ubuntu")}},
      {"a home that is not absolute",
       {{"ORLIM_WSL_DISTRO", "Ubuntu"}},
       std::nullopt,
       std::nullopt,
       {home_answer("Ubuntu", "~/.orlim\n")},
       {},
       {{"kind", "unavailable"}, {"reason", "the \"Ubuntu\" distro printed no orlim home path"}},
       {home_query("Ubuntu")}},
      {"a home that climbs out of itself never reaches the fs scope",
       {{"ORLIM_WSL_DISTRO", "Ubuntu"}},
       std::nullopt,
       std::nullopt,
       {home_answer("Ubuntu", "/home/me/../../mnt/c/Users\n")},
       {"\\\\wsl.localhost\\Ubuntu\\home\\me\\..\\..\\mnt\\c\\Users"},
       {{"kind", "unavailable"}, {"reason", "the \"Ubuntu\" distro printed no orlim home path"}},
       {home_query("Ubuntu")}},
      {"the home question fails",
       {{"ORLIM_WSL_DISTRO", "Ubuntu"}},
       std::nullopt,
       std::nullopt,
       {home_answer("Ubuntu", "", 3)},
       {},
       {{"kind", "unavailable"}, {"reason", "wsl.exe exited 3: "}},
       {home_query("Ubuntu")}},
      {"a trailing slash is kept",
       {{"ORLIM_WSL_DISTRO", "Ubuntu"}},
       std::nullopt,
       std::nullopt,
       {home_answer("Ubuntu", "/home/me/.orlim/\n")},
       {},
       {{"kind", "homeMissing"},
        {"distro", "Ubuntu"},
        {"linuxHome", "/home/me/.orlim/"},
        {"windowsHome", "\\\\wsl.localhost\\Ubuntu\\home\\me\\.orlim\\"}},
       {home_query("Ubuntu")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new fake for each case starts with an empty call list, so the comparison below covers this
    // case alone.
    FakeWsl fake(rules(c.rules));
    TempDir dir;
    auto env = c.env;
    // The record is looked up below APPDATA, so pointing it into the temporary directory gives
    // each case its own, possibly absent, record.
    env["APPDATA"] = (dir.path() / "appdata").string();
    auto settings = fake_windows(fake, env, c.folders);
    if (c.config_json) {
      std::filesystem::create_directories(dir.path() / "home");
      std::ofstream(dir.path() / "home" / "config.json") << *c.config_json;
      // The path is captured by value because the settings call this function later, during the
      // probe, after this block has ended.
      settings.orlim_home = [home = dir.path() / "home"] { return std::optional(home); };
    }
    if (c.record_json) {
      std::filesystem::create_directories(dir.path() / "appdata" / "com.nobex.orlim.board");
      std::ofstream(dir.path() / "appdata" / "com.nobex.orlim.board" / "wsl-bootstrap.json") << *c.record_json;
    }
    wsl::ScopedWslSettings scoped(settings);
    // SetUp ran only once, before the loop. Without this reset the second case would get the first
    // case's kept record and ask nothing.
    wsl::reset_wsl_bridge();
    EXPECT_EQ(wsl::wsl_bridge_record_json(wsl::probe_wsl_bridge()), c.expected);
    EXPECT_EQ(fake.calls(), c.calls);
  }
}

// A config.json or a record that is not a small regular file is passed over
// as if missing: the next source names the distro.
TEST_F(WslStatusTest, HostileFilesArePassedOverInTheChoice) {
  // config.json names Debian but is hostile, and the valid record names Arch. Reading config.json
  // would send the home question to Debian, which has no rule, and both expectations would fail.
  for (const auto& [kind, name] : hostile_kinds()) {
    SCOPED_TRACE(name);
    FakeWsl fake(rules({home_answer("Arch", "/home/a/.orlim")}));
    TempDir dir;
    const auto record = dir.path() / "appdata" / "com.nobex.orlim.board" / "wsl-bootstrap.json";
    auto settings =
        fake_windows(fake, {{"APPDATA", (dir.path() / "appdata").string()}}, {"\\\\wsl$\\Arch\\home\\a\\.orlim"});
    make_hostile(kind, dir.path() / "home" / "config.json", core::limits::kHomeConfig,
                 "{\"env\":{\"ORLIM_WSL_DISTRO\":\"Debian\"}}");
    std::filesystem::create_directories(record.parent_path());
    // The temporary stream closes at the end of this statement, so the record is fully on disk
    // before the probe reads it.
    std::ofstream(record) << "{\"step\":\"configure\",\"distro\":\"Arch\"}";
    settings.orlim_home = [home = dir.path() / "home"] { return std::optional(home); };
    wsl::ScopedWslSettings scoped(settings);
    wsl::reset_wsl_bridge();
    // Anything the probe writes to stderr about the file is collected and thrown away; this test
    // makes no claim about its wording.
    testing::internal::CaptureStderr();
    EXPECT_EQ(wsl::wsl_bridge_kind(wsl::probe_wsl_bridge()), "ready");
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(fake.calls(), Calls{home_query("Arch")});
  }
}

// The environment names a usable distro on purpose: the platform check must come before it, or the
// fake would record a home question.
TEST_F(WslStatusTest, NotWindowsRunsNothing) {
  FakeWsl fake;
  auto settings = fake_windows(fake, {{"ORLIM_WSL_DISTRO", "Ubuntu"}});
  settings.is_windows = false;
  wsl::ScopedWslSettings scoped(settings);
  EXPECT_EQ(record_of(wsl::probe_wsl_bridge()), "{\"kind\":\"notWindows\"}");
  EXPECT_TRUE(fake.calls().empty());
}

// Failure is kept too: a printed "no path" is an answer, though an unusable one, so the second
// probe returns the same record without a process.
TEST_F(WslStatusTest, KeepsAnyRecordUntilReset) {
  FakeWsl fake(rules({home_answer("Ubuntu", "no path\n")}));
  wsl::ScopedWslSettings scoped(fake_windows(fake, {{"ORLIM_WSL_DISTRO", "Ubuntu"}}));
  const std::string first = record_of(wsl::probe_wsl_bridge());
  EXPECT_EQ(first, "{\"kind\":\"unavailable\",\"reason\":\"the \\\"Ubuntu\\\" distro printed no orlim home path\"}");
  EXPECT_EQ(record_of(wsl::probe_wsl_bridge()), first);
  EXPECT_EQ(fake.calls().size(), 1u) << "an unavailable record is kept like the others";

  fake.set_scenario(rules({home_answer("Ubuntu", "/home/me/.orlim\n")}));
  // Changing the fake's answers is not enough, as the kept record would still be returned.
  // Forgetting it makes the next probe ask, which takes the count from 1 to 2.
  wsl::forget_wsl_status();
  EXPECT_EQ(wsl::wsl_bridge_kind(wsl::probe_wsl_bridge()), "homeMissing");
  EXPECT_EQ(fake.calls().size(), 2u);
}

// A home question that answers after its limit says nothing of the home: its
// record is not kept, so the next call ("Check again") asks again.
TEST_F(WslStatusTest, AQuestionThatDidNotAnswerIsNotKept) {
  // The answer is a good home, but it comes after 8000 ms against the limit of 2000 ms set below,
  // so only the lateness can cause the failure.
  FakeWsl fake(rules({rule(home_query("Ubuntu"), {{"stdout", utf8("/home/me/.orlim\n")}, {"delayMs", 8000}})}));
  auto settings = fake_windows(fake, {{"ORLIM_WSL_DISTRO", "Ubuntu"}});
  settings.answer_time = std::chrono::milliseconds(2000);
  // Held in an optional so the short limit can be ended halfway through the test while the fake
  // and its list of calls live on.
  std::optional<wsl::ScopedWslSettings> scoped(std::in_place, settings);
  const auto slow = wsl::probe_wsl_bridge();
  ASSERT_TRUE(std::holds_alternative<wsl::WslUnavailable>(slow));
  // The reason carries the whole command and the limit in seconds: 2000 ms is printed as "2 s".
  EXPECT_EQ(std::get<wsl::WslUnavailable>(slow).reason,
            "wsl.exe -d Ubuntu -e sh -lc " + kHomeScript + " did not answer within 2 s");
  fake.set_scenario(rules({home_answer("Ubuntu", "/home/me/.orlim\n")}));
  scoped.reset();
  // The retry runs without the 2-second limit. Nothing forgets or resets the record in between, so
  // a new question can only mean that the late one was not kept.
  scoped.emplace(fake_windows(fake, {{"ORLIM_WSL_DISTRO", "Ubuntu"}}));
  EXPECT_EQ(wsl::wsl_bridge_kind(wsl::probe_wsl_bridge()), "homeMissing");
  EXPECT_EQ(fake.calls().back(), home_query("Ubuntu")) << "asked again";
}

TEST_F(WslStatusTest, CallersThatMeetWaitForOneComputation) {
  // The 300 ms delay holds the first computation open long enough for the second caller to arrive
  // during it. If that caller comes later still, the kept record answers it, so one call is
  // expected either way.
  FakeWsl fake(rules({rule(home_query("Ubuntu"), {{"stdout", utf8("/home/me/.orlim\n")}, {"delayMs", 300}})}));
  wsl::ScopedWslSettings scoped(fake_windows(fake, {{"ORLIM_WSL_DISTRO", "Ubuntu"}}));
  // `launch::async` forces real threads; a deferred task would run inside `get()`, one after the
  // other, and the callers could never meet.
  auto a = std::async(std::launch::async, [] { return record_of(wsl::probe_wsl_bridge()); });
  auto b = std::async(std::launch::async, [] { return record_of(wsl::probe_wsl_bridge()); });
  EXPECT_EQ(a.get(), b.get());
  EXPECT_EQ(fake.calls().size(), 1u);
}

TEST_F(WslStatusTest, AFaultWhileComputingCachesNothing) {
  FakeWsl fake(rules({home_answer("Ubuntu", "/home/me/.orlim\n")}));
  auto settings = fake_windows(fake, {{"ORLIM_WSL_DISTRO", "Ubuntu"}});
  // The return type is spelled out because the body returns nothing, and a deduced `void` would
  // not fit a check that yields `bool`. The fault strikes after the distro has printed its home,
  // when that directory is looked up.
  settings.is_directory = [](const std::filesystem::path&) -> bool { core::fatal("directory check blew up"); };
  {
    // The inner scope ends the faulty settings before the working ones are installed below.
    wsl::ScopedWslSettings scoped(settings);
    auto fault = core::run_catching_fatal([] { wsl::probe_wsl_bridge(); });
    ASSERT_TRUE(fault.has_value());
  }
  wsl::ScopedWslSettings scoped(fake_windows(fake, {{"ORLIM_WSL_DISTRO", "Ubuntu"}}));
  EXPECT_EQ(wsl::wsl_bridge_kind(wsl::probe_wsl_bridge()), "homeMissing") << "the lock is still usable";
  // One home question before the fault and one after it: the first answer was not reused.
  EXPECT_EQ(fake.calls().size(), 2u);
}

TEST(WslHomePath, OnlyPlainAbsolutePathsCount) {
  // "/home/me/..orlim" passes because a segment is refused only when it is exactly "." or "..",
  // not when it merely starts with dots. One trailing slash is allowed.
  for (const char* ok : {"/", "/home/me/.orlim", "/home/me/.orlim/", "/home/me/..orlim", "/a b/c"})
    EXPECT_TRUE(wsl::is_normalised_linux_path(ok)) << ok;
  // An empty segment, as in "//" or "/home//me", is refused. So is a backslash: Windows reads it
  // as a separator, so "/a\..\b" would climb once turned into a share path.
  for (const char* bad : {"", "home", "~/.orlim", "/home/../etc", "/home/./me", "/home//me", "//", "/a\\..\\b",
                          "/a\nb", "/home/me/.."})
    EXPECT_FALSE(wsl::is_normalised_linux_path(bad)) << bad;
}

// Derives from the status fixture for its resets, since `cli_in_distro` goes through the same kept
// record.
class WslPathTest : public WslStatusTest {};

TEST_F(WslPathTest, PathsInsideTheDistroNeedNoProcess) {
  FakeWsl fake;
  wsl::ScopedWslSettings scoped(fake_windows(fake));
  // Host and distro name match whatever their case, under either share name. The rest has its
  // backslashes turned, so "\\wsl$\Ubuntu\a b\c" becomes "/a b/c", and a bare final backslash
  // becomes the root "/".
  const std::pair<std::string, std::string> cases[] = {
      {"\\\\wsl.localhost\\Ubuntu\\home\\me\\bin\\orlim", "/home/me/bin/orlim"},
      {"\\\\WSL.LocalHost\\uBUNTU\\home\\me\\bin\\orlim", "/home/me/bin/orlim"},
      {"\\\\wsl$\\Ubuntu\\", "/"},
      {"\\\\wsl$\\Ubuntu\\a b\\c", "/a b/c"},
  };
  for (const auto& [windows, linux_path] : cases) EXPECT_EQ(wsl::to_distro_path("Ubuntu", windows), linux_path);
  EXPECT_TRUE(fake.calls().empty());
}

TEST_F(WslPathTest, OtherPathsAskWslpathOnceAndKeepOnlySuccesses) {
  const std::string drive = "C:\\Users\\me\\orlim";
  // Ubuntu and Debian translate the same drive path differently, which would show up if the cache
  // were keyed by path alone.
  FakeWsl fake(rules({rule({"-d", "Ubuntu", "-e", "wslpath", "-u", drive}, {{"stdout", utf8("/mnt/c/Users/me/orlim\n")}}),
                  rule({"-d", "Debian", "-e", "wslpath", "-u", drive}, {{"stdout", utf8("/mnt/d/x\n")}}),
                  rule({"-d", "Ubuntu", "-e", "wslpath", "-u", "\\\\wsl.localhost\\Ubuntu"},
                       {{"stdout", utf8("/\n")}}),
                  rule({"-d", "Ubuntu", "-e", "wslpath", "-u", "\\\\wsl.localhost\\Ubuntu2\\x"},
                       {{"stdout", utf8("/mnt/wsl/Ubuntu2/x\n")}}),
                  rule({"-d", "Ubuntu", "-e", "wslpath", "-u", "Z:\\quiet"}, {{"stdout", utf8("\n\n")}}),
                  rule({"-d", "Ubuntu", "-e", "wslpath", "-u", "Z:\\odd"}, {{"stdout", utf8("Z:\\odd\n")}}),
                  rule({"-d", "Ubuntu", "-e", "wslpath", "-u", "Z:\\fails"},
                       {{"stderr", utf8("wslpath: Z:\\fails: No such file\n")}, {"code", 1}})}));
  wsl::ScopedWslSettings scoped(fake_windows(fake));

  EXPECT_EQ(wsl::to_distro_path("Ubuntu", drive), "/mnt/c/Users/me/orlim");
  EXPECT_EQ(wsl::to_distro_path("Ubuntu", drive), "/mnt/c/Users/me/orlim");
  EXPECT_EQ(fake.calls().size(), 1u) << "the second answer comes from the cache";
  EXPECT_EQ(wsl::to_distro_path("Debian", drive), "/mnt/d/x") << "another distro is asked anew";
  EXPECT_EQ(wsl::to_distro_path("Ubuntu", "\\\\wsl.localhost\\Ubuntu"), "/") << "no final backslash: not direct";
  // "Ubuntu2" begins with "Ubuntu", so a plain prefix test would wrongly treat this as a path
  // inside Ubuntu. The name must end at a backslash; otherwise wslpath is asked.
  EXPECT_EQ(wsl::to_distro_path("Ubuntu", "\\\\wsl.localhost\\Ubuntu2\\x"), "/mnt/wsl/Ubuntu2/x");
  // One call for the drive path in Ubuntu, one for it in Debian, and one for each of the two share
  // paths.
  EXPECT_EQ(fake.calls().size(), 4u);

  // wslpath exits with 0 in both cases, yet blank output and output that is not an absolute Linux
  // path count as failures.
  for (const char* path : {"Z:\\quiet", "Z:\\odd"}) {
    const auto expected = std::string("wslpath could not translate ") + path + " for \"Ubuntu\"";
    EXPECT_EQ(wsl::to_distro_path("Ubuntu", path).error(), expected);
    EXPECT_EQ(wsl::to_distro_path("Ubuntu", path).error(), expected) << "failures are not kept";
  }
  // Two paths asked twice each add four calls to the earlier four.
  EXPECT_EQ(fake.calls().size(), 8u);
  EXPECT_EQ(wsl::to_distro_path("Ubuntu", "Z:\\fails").error(), "wsl.exe exited 1: wslpath: Z:\\fails: No such file");
}

TEST_F(WslPathTest, WhereTheToolRuns) {
  FakeWsl fake(rules({home_answer("Ubuntu", "/home/me/.orlim\n"),
                  rule({"-d", "Ubuntu", "-e", "wslpath", "-u", "C:\\Program Files\\Orlim\\orlim-cli\\orlim"},
                       {{"stdout", utf8("/mnt/c/Program Files/Orlim/orlim-cli/orlim\n")}})}));
  {
    wsl::ScopedWslSettings scoped(fake_windows(fake, {{"ORLIM_WSL_DISTRO", "Ubuntu"}}));
    // This needs two steps: the probe supplies the distro, then `to_distro_path` translates the
    // program's path for it.
    auto target = wsl::cli_in_distro("C:\\Program Files\\Orlim\\orlim-cli\\orlim");
    ASSERT_TRUE(target.has_value()) << target.error();
    EXPECT_EQ(target->distro, "Ubuntu") << "a homeMissing record is accepted";
    EXPECT_EQ(target->program, "/mnt/c/Program Files/Orlim/orlim-cli/orlim");

    // Drops the probe and translation calls, so an empty list below speaks only for the next
    // request.
    fake.clear_calls();
    // The byte FF can't occur in UTF-8, so the path is refused before wslpath is run. The message
    // shows U+FFFD, the bytes EF BF BD, in its place.
    auto bad = wsl::cli_in_distro(std::filesystem::path("/opt/orlim\xFF/orlim"));
    EXPECT_EQ(bad.error(),
              "the path to the bundled Orlim CLI (/opt/orlim\xEF\xBF\xBD/orlim) is not valid Unicode, so it cannot be "
              "translated for the \"Ubuntu\" distro");
    EXPECT_TRUE(fake.calls().empty()) << "nothing runs after the (kept) probe";

    // No rule covers this path, so the fake exits with 99, and the message wraps that failure with
    // the path and the distro.
    auto untranslatable = wsl::cli_in_distro("D:\\nowhere");
    EXPECT_EQ(untranslatable.error(),
              "could not translate D:\\nowhere for the \"Ubuntu\" distro: wsl.exe exited 99: fake wsl: no rule for "
              "[\"-d\",\"Ubuntu\",\"-e\",\"wslpath\",\"-u\",\"D:\\\\nowhere\"]");
  }
  // Without this the kept Ubuntu record would answer, and the new environment would never be
  // looked at.
  wsl::reset_wsl_bridge();
  {
    wsl::ScopedWslSettings scoped(fake_windows(fake, {{"ORLIM_WSL_DISTRO", "a b"}}));
    // The probe's own reason is placed inside the longer message, so the user sees both what
    // failed and what to set.
    EXPECT_EQ(wsl::cli_in_distro("C:\\x").error(),
              "the Orlim payload on Windows is a Linux binary and no WSL distro answered, so there is nowhere to run "
              "it: ORLIM_WSL_DISTRO names \"a b\", which is not a usable WSL distro name. Install a WSL2 distro, or "
              "set ORLIM_WSL_DISTRO to name the one Orlim should use.");
  }
  wsl::reset_wsl_bridge();
  auto settings = fake_windows(fake);
  // The probe now yields "notWindows", which names no distro, so the caller gets an error rather
  // than a target.
  settings.is_windows = false;
  wsl::ScopedWslSettings scoped(settings);
  EXPECT_EQ(wsl::cli_in_distro("C:\\x").error(),
            "the WSL bridge reported that this is not Windows while running on Windows, so Orlim cannot tell where "
            "its Linux payload should run");
}
