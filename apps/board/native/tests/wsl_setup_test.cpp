// The commands that look into and change a distribution: capabilities,
// install, configuration, the sudo grant with systemd, and revocation.
#include <gtest/gtest.h>

#include <future>
#include <optional>
#include <thread>

#include "fixtures/wsl/fake_wsl.hpp"
#include "core/fatal.hpp"
#include "wsl/wsl_status.hpp"
#include "wsl_bootstrap/capabilities.hpp"
#include "wsl_bootstrap/distro_setup.hpp"

using namespace board;
using namespace board::test;
using Calls = std::vector<std::vector<std::string>>;

namespace {

// The rule built from this matches the arguments exactly. The expansion is left to the shell
// inside the distribution, so the text has to arrive there unexpanded.
const std::vector<std::string> kHomeQuery = {"-d", "Ubuntu", "-e", "sh", "-lc",
                                             "echo \"${ORLIM_HOME:-$HOME/.orlim}\""};

// The code comes first here, though it is the second member, so that most cases can leave out the
// text. No code stands for a check that did not start. The third member keeps its default; only
// the case of a check that did not answer sets it, to false.
wsl_bootstrap::WslCheck check(std::optional<int> code, std::string text = "") { return {std::move(text), code}; }

// A fake whose every run succeeds, whose home question answers, and whose
// failing runs are those that start with `fail_prefix`.
Json setup_scenario(std::optional<std::vector<std::string>> fail_prefix = std::nullopt) {
  // The order matters: the specific rules stand before the one that matches any run, or a run
  // meant to fail would print "working" and succeed.
  std::vector<Json> list;
  list.push_back(rule(kHomeQuery, {{"stdout", utf8("/home/me/.orlim\n")}}));
  if (fail_prefix) list.push_back(prefix_rule(*fail_prefix, {{"stdout", utf8("it went wrong\n")}, {"code", 1}}));
  list.push_back(Json{{"any", true}, {"stdout", utf8("working\n")}});
  return rules(list);
}

// The args as the error texts show them.
std::string label(const std::vector<std::string>& args) {
  // The arguments are joined by single blanks without quoting: {"--terminate", "Ubuntu"} gives
  // "wsl.exe --terminate Ubuntu". A script argument appears whole, line feeds included.
  std::string s = "wsl.exe";
  for (const auto& a : args) s += " " + a;
  return s;
}

// Fills the status cache and forgets the calls that took.
void keep_a_status(const FakeWsl& fake) {
  // The reset comes first so that the probe really runs and fills the cache under the current
  // settings. Clearing the calls last leaves the list to the command under test, which the tests
  // compare exactly.
  wsl::reset_wsl_bridge();
  wsl::probe_wsl_bridge();
  fake.clear_calls();
}

// Whether the kept status is still there: a probe that runs nothing.
bool status_kept(const FakeWsl& fake) {
  // Asking changes the answer: when the status was forgotten, this probe runs wsl.exe and adds to
  // the fake's calls. Compare `calls()` before asking, and call `keep_a_status` again before the
  // next question.
  const auto before = fake.calls().size();
  wsl::probe_wsl_bridge();
  return fake.calls().size() == before;
}

}  // namespace

// The kept status outlives a single test, so it is dropped on both sides: before, so that a test
// does not start from another's status, and after, so that none is left for the tests that follow.
class WslSetupTest : public ::testing::Test {
 protected:
  void SetUp() override { wsl::reset_wsl_bridge(); }
  void TearDown() override { wsl::reset_wsl_bridge(); }
};

// The judgement alone, fed with ready-made check results; no wsl.exe runs here.
TEST(WslCapabilities, FromTheThreeChecks) {
  struct Case {
    std::string why;
    wsl_bootstrap::WslCheck sudo, p1, user;
    Json expected;
  };
  // systemd counts only if its check exited 0 and the first line that is not blank, once trimmed,
  // is exactly that word: "\n  \r\n  systemd  \r\n" passes, "systemd --user" and "Systemd" do not.
  // The user is trimmed the same way ("\n bob \n" gives bob) and is null for root, for a failed
  // check and for text that is no usable name. One check that started is enough for an answer, but
  // one that did not answer in time voids all three.
  const Case cases[] = {
      {"all well", check(0), check(0, "systemd\n"), check(0, "alice\n"),
       {{"passwordlessSudo", true}, {"systemd", true}, {"defaultUser", "alice"}}},
      {"root is no default user", check(1), check(0, "init"), check(0, "root\n"),
       {{"passwordlessSudo", false}, {"systemd", false}, {"defaultUser", nullptr}}},
      {"systemd after blanks and with spaces", check(1), check(0, "\n  \r\n  systemd  \r\n"), check(1, "alice"),
       {{"passwordlessSudo", false}, {"systemd", true}, {"defaultUser", nullptr}}},
      {"another case is another program", check(1), check(0, "Systemd\n"), check(0, "a b\n"),
       {{"passwordlessSudo", false}, {"systemd", false}, {"defaultUser", nullptr}}},
      {"more text after the word", check(1), check(0, "systemd --user\n"), check(0, "-x\n"),
       {{"passwordlessSudo", false}, {"systemd", false}, {"defaultUser", nullptr}}},
      {"systemd from a failed check does not count", check(1), check(2, "systemd\n"), check(0, "\n bob \n"),
       {{"passwordlessSudo", false}, {"systemd", false}, {"defaultUser", "bob"}}},
      {"only the sudo check started", check(0), check(std::nullopt, "wsl.exe: gone"),
       check(std::nullopt, "wsl.exe: gone"), {{"passwordlessSudo", true}, {"systemd", false}, {"defaultUser", nullptr}}},
      {"none started", check(std::nullopt), check(std::nullopt), check(std::nullopt), nullptr},
      {"a check that did not answer is no answer", {"wsl.exe … did not answer within 30 s", std::nullopt, false},
       check(0, "systemd\n"), check(0, "alice\n"), nullptr},
  };
  for (const auto& c : cases) {
    auto caps = wsl_bootstrap::capabilities_from_checks(c.sudo, c.p1, c.user);
    // An absent result becomes JSON null, so one expected column covers both the answers and the
    // cases without one.
    EXPECT_EQ(caps ? wsl_bootstrap::capabilities_json(*caps) : Json(nullptr), c.expected) << c.why;
  }
}

TEST_F(WslSetupTest, CapabilitiesCommand) {
  // The process name comes as UTF-16 with its mark and the user as UTF-16 without it, so both have
  // to be decoded before they are judged. The refused sudo check is an ordinary exit 1 and gives
  // false, not an error.
  FakeWsl fake(rules({rule({"-d", "Ubuntu", "-e", "sudo", "-n", "true"}, {{"stderr", utf8("a password is required\n")}, {"code", 1}}),
                      rule({"-d", "Ubuntu", "-e", "ps", "-p", "1", "-o", "comm="}, {{"stdout", utf16("systemd\r\n", true)}}),
                      rule({"-d", "Ubuntu", "-e", "id", "-un"}, {{"stdout", utf16("alice\n")}})}));
  wsl::ScopedWslSettings scoped(fake_windows(fake));
  FakeApp app;
  EXPECT_EQ(invoke(app, "orlim_wsl_capabilities", {{"distro", "Ubuntu"}}),
            core::Reply(Json{{"passwordlessSudo", false}, {"systemd", true}, {"defaultUser", "alice"}}));
  EXPECT_EQ(fake.calls(), (Calls{{"-d", "Ubuntu", "-e", "sudo", "-n", "true"},
                                 {"-d", "Ubuntu", "-e", "ps", "-p", "1", "-o", "comm="},
                                 {"-d", "Ubuntu", "-e", "id", "-un"}}));

  // Cleared so that the count of 3 further down belongs to the unknown distribution alone. An
  // unusable name is answered with null here, where the commands that change a distribution answer
  // with an error; a missing key is an error here too.
  fake.clear_calls();
  for (const char* bad : {"", "a/b", "-d"})
    EXPECT_EQ(invoke(app, "orlim_wsl_capabilities", {{"distro", bad}}), core::Reply(nullptr)) << bad;
  EXPECT_EQ(invoke(app, "orlim_wsl_capabilities", {{"distro", "Nope"}}),
            core::Reply(Json{{"passwordlessSudo", false}, {"systemd", false}, {"defaultUser", nullptr}}))
      << "a distro that does not exist: every check exits non-zero";
  EXPECT_EQ(fake.calls().size(), 3u) << "unusable names run nothing";
  EXPECT_EQ(invoke(app, "orlim_wsl_capabilities").error(),
            "invalid args `distro` for command `orlim_wsl_capabilities`: command orlim_wsl_capabilities missing "
            "required key distro");
}

// A sudo check that answers after its limit is not "sudo needs a password":
// the reply tells nothing, so the wizard offers no grant, and the next
// question runs the checks again.
TEST_F(WslSetupTest, ASlowCheckIsNoAnswer) {
  const std::vector<std::string> sudo = {"-d", "Ubuntu", "-e", "sudo", "-n", "true"};
  // The delay of 8000 ms is well past the 2000 ms limit set below, so the exit code 1 is never
  // seen in time. Were it taken as an answer, the reply would say that sudo needs a password.
  FakeWsl fake(rules({rule(sudo, {{"stdout", utf8("")}, {"delayMs", 8000}, {"code", 1}}),
                      Json{{"any", true}, {"stdout", utf8("alice\n")}}}));
  auto settings = fake_windows(fake);
  settings.answer_time = std::chrono::milliseconds(2000);
  // Held in an optional so that the scope with the short limit can be ended in the middle of the
  // test and one with the usual limit put in its place.
  std::optional<wsl::ScopedWslSettings> scoped(std::in_place, settings);
  FakeApp app;
  EXPECT_EQ(invoke(app, "orlim_wsl_capabilities", {{"distro", "Ubuntu"}}), core::Reply(nullptr));
  // This passes with no recorded call as well as with the sudo call; what it rules out is that
  // either of the other two checks was run.
  for (const auto& call : fake.calls()) EXPECT_EQ(call, sudo) << "the other checks are not asked";
  // Sudo now fails at once, and the other two checks both print "alice". That is not the word
  // systemd, hence false, but it is a usable user name.
  fake.set_scenario(rules({rule(sudo, {{"code", 1}}), Json{{"any", true}, {"stdout", utf8("alice\n")}}}));
  scoped.reset();
  scoped.emplace(fake_windows(fake));
  EXPECT_EQ(invoke(app, "orlim_wsl_capabilities", {{"distro", "Ubuntu"}}),
            core::Reply(Json{{"passwordlessSudo", false}, {"systemd", false}, {"defaultUser", "alice"}}))
      << "asked again, a real answer";
}

TEST_F(WslSetupTest, RefusedNamesRunNothingAndKeepTheStatus) {
  FakeWsl fake(setup_scenario());
  wsl::ScopedWslSettings scoped(fake_windows(fake, {{"ORLIM_WSL_DISTRO", "Ubuntu"}}));
  // A status is kept up front so that the end of the test can show that a refusal leaves it alone.
  keep_a_status(fake);
  FakeApp app;
  struct Case {
    std::string command;
    Json args;
    std::string error;
  };
  // The cases also fix which complaint wins. A missing or mistyped argument is reported even where
  // its value would not matter, as with `user` when no grant is asked for. The distribution name
  // is judged before the user and before the question whether there is anything to do. An empty
  // user is no fault while `grantSudo` is false.
  const Case cases[] = {
      {"orlim_wsl_install_distro", {{"distro", ""}}, "\"\" is not a usable WSL distro name"},
      {"orlim_wsl_install_distro", {{"distro", "-x"}}, "\"-x\" is not a usable WSL distro name"},
      {"orlim_wsl_install_distro", {{"distro", ".x"}}, "\".x\" is not a usable WSL distro name"},
      {"orlim_wsl_install_distro", {{"distro", "a b"}}, "\"a b\" is not a usable WSL distro name"},
      {"orlim_wsl_install_distro", {{"distro", "a/b"}}, "\"a/b\" is not a usable WSL distro name"},
      {"orlim_wsl_install_distro", {{"distro", 3}},
       "invalid args `distro` for command `orlim_wsl_install_distro`: invalid type: integer `3`, expected a string"},
      {"orlim_wsl_configure_distro", {{"distro", ""}, {"user", "bad user"}}, "\"\" is not a usable WSL distro name"},
      {"orlim_wsl_configure_distro", {{"distro", "Ubuntu"}, {"user", "a b"}}, "\"a b\" is not a usable UNIX user name"},
      {"orlim_wsl_configure_distro", {{"distro", "Ubuntu"}, {"user", "o'neil"}},
       "\"o'neil\" is not a usable UNIX user name"},
      {"orlim_wsl_configure_distro", {{"distro", "Ubuntu"}, {"user", "\xC3\xA9mile"}},
       "\"\xC3\xA9mile\" is not a usable UNIX user name"},
      {"orlim_wsl_configure_distro", {{"distro", "Ubuntu"}},
       "invalid args `user` for command `orlim_wsl_configure_distro`: command orlim_wsl_configure_distro missing "
       "required key user"},
      {"orlim_wsl_authorize_distro",
       {{"distro", "Ubuntu"}, {"user", ""}, {"grantSudo", false}, {"enableSystemd", false}},
       "nothing to authorize: neither the sudo grant nor systemd was asked for"},
      {"orlim_wsl_authorize_distro",
       {{"distro", "bad name"}, {"user", ""}, {"grantSudo", false}, {"enableSystemd", false}},
       "\"bad name\" is not a usable WSL distro name"},
      {"orlim_wsl_authorize_distro",
       {{"distro", "Ubuntu"}, {"user", "x y"}, {"grantSudo", true}, {"enableSystemd", false}},
       "\"x y\" is not a usable UNIX user name"},
      {"orlim_wsl_authorize_distro", {{"distro", "Ubuntu"}, {"grantSudo", false}, {"enableSystemd", true}},
       "invalid args `user` for command `orlim_wsl_authorize_distro`: command orlim_wsl_authorize_distro missing "
       "required key user"},
      {"orlim_wsl_authorize_distro",
       {{"distro", "Ubuntu"}, {"user", "u"}, {"grantSudo", "yes"}, {"enableSystemd", true}},
       "invalid args `grantSudo` for command `orlim_wsl_authorize_distro`: invalid type: string \"yes\", expected a "
       "boolean"},
      {"orlim_wsl_revoke_sudo", {{"distro", "Ubuntu;reboot"}}, "\"Ubuntu;reboot\" is not a usable WSL distro name"},
      {"orlim_wsl_revoke_sudo", Json::object(),
       "invalid args `distro` for command `orlim_wsl_revoke_sudo`: command orlim_wsl_revoke_sudo missing required key "
       "distro"},
  };
  for (const auto& c : cases) EXPECT_EQ(invoke(app, c.command, c.args).error(), c.error) << c.command << c.args;
  EXPECT_TRUE(fake.calls().empty());
  EXPECT_TRUE(status_kept(fake));
}

TEST_F(WslSetupTest, InstallStreamsAndForgetsTheStatus) {
  FakeWsl fake(setup_scenario());
  // This replaces the scenario given to the constructor. The home question keeps its rule because
  // `keep_a_status` probes; each install has a rule of its own, one succeeding and one failing.
  fake.set_scenario(rules({rule(kHomeQuery, {{"stdout", utf8("/home/me/.orlim\n")}}),
                           rule({"--install", "-d", "Ubuntu-24.04", "--no-launch"},
                                {{"stdout", utf16("Installing: Ubuntu 24.04\r\nDone.\r\n", true)}}),
                           rule({"--install", "-d", "Ubuntu", "--no-launch"},
                                {{"stdout", utf8("Downloading...\n")}, {"code", 1}})}));
  wsl::ScopedWslSettings scoped(fake_windows(fake, {{"ORLIM_WSL_DISTRO", "Ubuntu"}}));
  FakeApp app;

  keep_a_status(fake);
  EXPECT_EQ(invoke(app, "orlim_wsl_install_distro", {{"distro", "Ubuntu-24.04"}}), core::Reply(nullptr));
  // Compared before `status_kept`, whose probe would add a call of its own.
  EXPECT_EQ(fake.calls(), (Calls{{"--install", "-d", "Ubuntu-24.04", "--no-launch"}}));
  EXPECT_EQ(log_lines(app), (std::vector<std::string>{"Installing: Ubuntu 24.04", "Done."}));
  EXPECT_FALSE(status_kept(fake));

  // The first install dropped the status, so it is filled again; otherwise the check after the
  // failed install would prove nothing about that install.
  keep_a_status(fake);
  EXPECT_EQ(invoke(app, "orlim_wsl_install_distro", {{"distro", "Ubuntu"}}).error(),
            "wsl.exe --install -d Ubuntu --no-launch exited 1");
  // The same app still holds the lines of the first install, so only the last line is looked at.
  EXPECT_EQ(log_lines(app).back(), "Downloading...") << "the output went out before the answer";
  EXPECT_FALSE(status_kept(fake)) << "a failure forgets the status too";
}

// A second start of a command while the same one runs is refused with its
// text; another command still runs beside it, and once the first has
// answered the command starts again.
TEST_F(WslSetupTest, ASecondStartWhileOneRunsIsRefused) {
  // Each command has its own text for being busy, and the test shows that each refuses only
  // itself.
  const struct {
    const char* command;
    Json args;
    const char* busy;
  } cases[] = {
      {"orlim_wsl_install_distro", {{"distro", "Ubuntu"}}, "a distro install is already running"},
      {"orlim_wsl_configure_distro", {{"distro", "Ubuntu"}, {"user", "orlim"}}, "a distro configuration is already running"},
      {"orlim_wsl_authorize_distro", {{"distro", "Ubuntu"}, {"user", "alice"}, {"grantSudo", true}, {"enableSystemd", false}},
       "a distro authorization is already running"},
      {"orlim_wsl_revoke_sudo", {{"distro", "Ubuntu"}}, "a sudo revocation is already running"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    // Every run but the home question hangs for 3000 ms, which leaves the time in which the second
    // start has to be refused.
    FakeWsl fake(rules({rule(kHomeQuery, {{"stdout", utf8("/home/me/.orlim\n")}}),
                        Json{{"any", true}, {"stdout", utf8("working\n")}, {"hangMs", 3000}}}));
    wsl::ScopedWslSettings scoped(fake_windows(fake, {{"ORLIM_WSL_DISTRO", "Ubuntu"}}));
    FakeApp first_app, second_app;
    // The future is declared after the fake, the settings and the apps, so it is destroyed before
    // them. A future from `std::async` waits in its destructor, so the first run can't outlive
    // what it uses.
    auto first = std::async(std::launch::async, [&] { return invoke(first_app, c.command, c.args); });
    // Waits until the first command has reached wsl.exe, for at most 200 times 20 ms, or 4 s.
    // Without the wait the second start could come first and be the one that is accepted.
    for (int i = 0; i < 200 && fake.calls().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    fake.set_scenario(setup_scenario());  // only the first run hangs
    EXPECT_EQ(invoke(second_app, c.command, c.args).error(), c.busy);
    // Install is paired with the revocation and the other commands with install, so the second
    // command is never the one already running.
    const bool other_is_install = std::string_view(c.command) == "orlim_wsl_install_distro";
    auto other = other_is_install ? invoke(second_app, "orlim_wsl_revoke_sudo", {{"distro", "Ubuntu"}})
                                  : invoke(second_app, "orlim_wsl_install_distro", {{"distro", "Ubuntu"}});
    EXPECT_TRUE(other) << other.error();
    // Waits for the first answer; only after it may the same command be started again.
    EXPECT_TRUE(first.get());
    auto again = invoke(second_app, c.command, c.args);
    EXPECT_TRUE(again) << again.error();
  }
}

TEST_F(WslSetupTest, ConfigurationStepsRunInOrderAndStopAtTheFirstFailure) {
  const auto all = wsl_bootstrap::configure_runs("Ubuntu", "orlim");
  // An assertion that ends the test, because the lines below index the four runs.
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(all[0], (wsl::ArgList{"-d", "Ubuntu", "-u", "root", "-e", "sh", "-c", wsl_bootstrap::configure_script("orlim")}));
  EXPECT_EQ(all[1], (wsl::ArgList{"--terminate", "Ubuntu"}));
  EXPECT_EQ(all[2], (wsl::ArgList{"--shutdown"}));
  // Lingering is turned on last, after the shutdown, so this run starts the distribution again
  // with the new wsl.conf.
  EXPECT_EQ(all[3], (wsl::ArgList{"-d", "Ubuntu", "-u", "root", "-e", "loginctl", "enable-linger", "orlim"}));

  // failing step (0 = none) → the runs made and the answer
  for (std::size_t failing = 0; failing <= 4; ++failing) {
    SCOPED_TRACE(failing);
    // The complete argument list of the step serves as the failing prefix. With `failing` at 2,
    // `--terminate Ubuntu` exits 1: the calls are the script and the terminate, and the error is
    // "wsl.exe --terminate Ubuntu exited 1".
    FakeWsl fake(failing == 0 ? setup_scenario() : setup_scenario(all[failing - 1]));
    wsl::ScopedWslSettings scoped(fake_windows(fake, {{"ORLIM_WSL_DISTRO", "Ubuntu"}}));
    keep_a_status(fake);
    FakeApp app;
    auto reply = invoke(app, "orlim_wsl_configure_distro", {{"distro", "Ubuntu"}, {"user", "orlim"}});
    const std::size_t ran = failing == 0 ? 4 : failing;
    EXPECT_EQ(fake.calls(), Calls(all.begin(), all.begin() + static_cast<long>(ran)));
    if (failing == 0) {
      EXPECT_EQ(reply, core::Reply(nullptr));
    } else {
      EXPECT_EQ(reply.error(), label(all[failing - 1]) + " exited 1");
    }
    // Holds for each value of `failing`: even when the first step fails, the status is dropped,
    // since the step may have changed something before it ended.
    EXPECT_FALSE(status_kept(fake));
  }
}

TEST_F(WslSetupTest, AuthorizationRunsOnlyWhatWasAskedFor) {
  const wsl::ArgList grant = wsl_bootstrap::root_script_args("Ubuntu", wsl_bootstrap::grant_script("alice"));
  const wsl::ArgList systemd = wsl_bootstrap::root_script_args("Ubuntu", wsl_bootstrap::systemd_script());
  const wsl::ArgList terminate = {"--terminate", "Ubuntu"};
  const wsl::ArgList shutdown = {"--shutdown"};
  // `fails` names the run that exits 1, if any; `calls` is the complete list expected, so it also
  // shows what was not run.
  struct Case {
    std::string why;
    std::string user;
    bool grant_sudo, enable_systemd;
    std::optional<wsl::ArgList> fails;
    Calls calls;
    std::optional<std::string> error;
  };
  // Only systemd brings the terminate and the shutdown with it. The runs go grant, systemd,
  // terminate, shutdown, and the first failure ends the list: with a failed terminate three calls
  // remain.
  const Case cases[] = {
      {"the grant alone needs no restart", "alice", true, false, std::nullopt, {grant}, std::nullopt},
      {"systemd alone, user not checked", "", false, true, std::nullopt,
       {wsl_bootstrap::root_script_args("Ubuntu", wsl_bootstrap::systemd_script()), terminate, shutdown}, std::nullopt},
      {"both", "alice", true, true, std::nullopt, {grant, systemd, terminate, shutdown}, std::nullopt},
      {"a failed grant stops systemd", "alice", true, true, grant, {grant}, label(grant) + " exited 1"},
      {"a failed terminate skips the shutdown", "alice", true, true, terminate, {grant, systemd, terminate},
       "wsl.exe --terminate Ubuntu exited 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    FakeWsl fake(c.fails ? setup_scenario(*c.fails) : setup_scenario());
    wsl::ScopedWslSettings scoped(fake_windows(fake, {{"ORLIM_WSL_DISTRO", "Ubuntu"}}));
    keep_a_status(fake);
    FakeApp app;
    // The user is sent even when it is empty, because the command requires the key whatever was
    // asked for.
    auto reply = invoke(app, "orlim_wsl_authorize_distro",
                        {{"distro", "Ubuntu"}, {"user", c.user}, {"grantSudo", c.grant_sudo},
                         {"enableSystemd", c.enable_systemd}});
    EXPECT_EQ(fake.calls(), c.calls);
    if (c.error) EXPECT_EQ(reply.error(), *c.error);
    else EXPECT_EQ(reply, core::Reply(nullptr));
    EXPECT_FALSE(status_kept(fake));
  }
}

TEST_F(WslSetupTest, RevocationIsOneRootScript) {
  // The script has no rule of its own, so it gets the answer for any run; that is where the logged
  // line "working" comes from.
  FakeWsl fake(setup_scenario());
  wsl::ScopedWslSettings scoped(fake_windows(fake, {{"ORLIM_WSL_DISTRO", "Ubuntu"}}));
  keep_a_status(fake);
  FakeApp app;
  EXPECT_EQ(invoke(app, "orlim_wsl_revoke_sudo", {{"distro", "Ubuntu"}}), core::Reply(nullptr));
  // The only call: unlike a change of systemd, taking the rule away is not followed by a terminate
  // or a shutdown.
  EXPECT_EQ(fake.calls(), (Calls{{"-d", "Ubuntu", "-u", "root", "-e", "sh", "-c", "set -eu\nrm -f /etc/sudoers.d/orlim\n"}}));
  EXPECT_EQ(log_lines(app), (std::vector<std::string>{"working"}));
  EXPECT_FALSE(status_kept(fake));
}

#ifdef BOARD_TEST_HOOKS
// Built only with the test hooks, since it relies on `on_job_start` to make a job fail before its
// work.
TEST_F(WslSetupTest, AFailedJobIsReportedInTheCommandsWordsAndStillForgetsTheStatus) {
  struct Case {
    std::string command;
    Json args;
    Json reply;  // a string is the error text
  };
  // The four commands that change something wrap the panic in their own words. The capabilities
  // query has no error for it and answers null, as it does for a check that did not answer.
  const Case cases[] = {
      {"orlim_wsl_install_distro", {{"distro", "Ubuntu"}}, "distro install task failed: task panicked with message \"boom\""},
      {"orlim_wsl_configure_distro", {{"distro", "Ubuntu"}, {"user", "u"}},
       "distro configuration task failed: task panicked with message \"boom\""},
      {"orlim_wsl_authorize_distro", {{"distro", "Ubuntu"}, {"user", "u"}, {"grantSudo", true}, {"enableSystemd", false}},
       "distro authorization task failed: task panicked with message \"boom\""},
      {"orlim_wsl_revoke_sudo", {{"distro", "Ubuntu"}}, "sudo revocation task failed: task panicked with message \"boom\""},
      {"orlim_wsl_capabilities", {{"distro", "Ubuntu"}}, nullptr},
  };
  FakeWsl fake(setup_scenario());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    auto settings = fake_windows(fake, {{"ORLIM_WSL_DISTRO", "Ubuntu"}});
    wsl::ScopedWslSettings scoped(settings);
    // The status is filled while the settings have no hook yet. The failing settings are a second
    // scope laid over the first, and being declared later it ends first.
    keep_a_status(fake);
    settings.on_job_start = [] { core::fatal("boom"); };
    wsl::ScopedWslSettings failing(settings);
    FakeApp app;
    auto reply = invoke(app, c.command, c.args);
    // The status is checked only for the commands that answer with an error.
    if (c.reply.is_string()) {
      EXPECT_EQ(reply.error(), c.reply.get<std::string>());
      EXPECT_FALSE(status_kept(fake));
    } else {
      EXPECT_EQ(reply, core::Reply(nullptr));
    }
    // The single call allowed is the probe made by `status_kept` once the status was forgotten.
    // Any run of the command itself would come on top of it, so the job failed before it reached
    // wsl.exe.
    EXPECT_TRUE(fake.calls().empty() || fake.calls().size() == 1) << "nothing but a re-probe ran";
  }
}
#endif
