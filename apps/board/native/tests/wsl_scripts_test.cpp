// The root scripts run inside the distribution, run here by sh against a
// sandbox: their system paths point into a temporary folder and the account
// tools are stand-ins that log what they were asked.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "process/runner.hpp"
#include "support/fake_app.hpp"
#include "wsl_bootstrap/distro_setup.hpp"

using namespace board;
using namespace board::test;

namespace {

// Each test or case builds its own sandbox, so the rule, the settings file and the log do not
// exist until a test or the script writes them. `dir` has to stay the first member: the three
// paths are initialized from it in declaration order.
struct Sandbox {
  TempDir dir;
  std::filesystem::path wsl_conf = dir.path() / "wsl.conf";
  std::filesystem::path rule = dir.path() / "sudoers.d-orlim";
  std::filesystem::path log = dir.path() / "tools.log";

  // A missing file reads as an empty string, the same as an empty one, so a test that cares about
  // the difference has to ask the filesystem.
  std::string read(const std::filesystem::path& p) const {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // Runs the script with its system paths moved into the sandbox; `groups`
  // are the groups that exist, `user_exists` whether `id -u` succeeds.
  int run(std::string script, const std::string& groups = "sudo wheel", bool user_exists = false) const {
    // Every occurrence is replaced, since the scripts name a path more than once (written, then
    // chmod). The search goes on after the inserted text, so a replacement that contained the
    // searched path could not loop.
    auto replace = [&](const std::string& from, const std::string& to) {
      for (auto at = script.find(from); at != std::string::npos; at = script.find(from, at + to.size()))
        script.replace(at, from.size(), to);
    };
    replace("/etc/sudoers.d/orlim", rule.string());
    replace("/etc/wsl.conf", wsl_conf.string());
    // Shell functions defined ahead of the script in the same `sh -c` text win over programs of
    // the same name, so no real account is touched. `getent` logs nothing; it pads the list with
    // blanks to match whole words: `getent group wheel` finds " wheel " in " sudo wheel ", and
    // with only "sudo" it returns 2.
    const std::string stubs = "id() { echo \"id $*\" >> '" + log.string() + "'; " +
                              (user_exists ? "return 0; }\n" : "return 1; }\n") +
                              "useradd() { echo \"useradd $*\" >> '" + log.string() + "'; }\n" +
                              "usermod() { echo \"usermod $*\" >> '" + log.string() + "'; }\n" +
                              "getent() { case ' " + groups + " ' in *\" $2 \"*) return 0;; esac; return 2; }\n";
    // A run that could not be made, or that ended without an exit code, gives -1, so it can't pass
    // for a script's success.
    auto out = board::process::run_program({"sh", {"-c", stubs + script}});
    return out && out->end.code ? *out->end.code : -1;
  }
};

std::string mode_of(const std::filesystem::path& p) {
  struct stat st {};
  ::stat(p.c_str(), &st);
  // The mask drops the file type bits and keeps the permissions with the setuid, setgid and sticky
  // bits; four octal digits and the terminator fit in the buffer.
  char text[8];
  std::snprintf(text, sizeof text, "%04o", st.st_mode & 07777);
  return text;
}

}  // namespace

// The whole text is pinned because it runs as root. The quoted here-document delimiter keeps the
// shell from expanding anything in the wsl.conf body.
TEST(WslScripts, ConfigureScriptText) {
  EXPECT_EQ(wsl_bootstrap::configure_script("orlim"),
            "set -eu\n"
            "if ! id -u 'orlim' >/dev/null 2>&1; then\n"
            "  useradd -m -s /bin/bash 'orlim'\n"
            "fi\n"
            "for group in sudo wheel; do\n"
            "  if getent group \"$group\" >/dev/null 2>&1; then usermod -aG \"$group\" 'orlim'; fi\n"
            "done\n"
            "printf '%s ALL=(ALL) NOPASSWD:ALL\\n' 'orlim' > /etc/sudoers.d/orlim\n"
            "chmod 0440 /etc/sudoers.d/orlim\n"
            "cat > /etc/wsl.conf <<'ORLIM_WSL_CONF'\n"
            "[boot]\n"
            "systemd=true\n"
            "\n"
            "[user]\n"
            "default=orlim\n"
            "ORLIM_WSL_CONF\n");
}

// `id` fails here, which leads to `useradd`. The failed `getent` for wheel sits in an `if`
// condition, so `set -e` does not end the script.
TEST(WslScripts, ConfigureCreatesAMissingUserAndReplacesWslConf) {
  Sandbox box;
  std::ofstream(box.wsl_conf) << "[network]\nhostname=old\n";
  ASSERT_EQ(box.run(wsl_bootstrap::configure_script("alice"), "sudo"), 0);
  EXPECT_EQ(box.read(box.log), "id -u alice\nuseradd -m -s /bin/bash alice\nusermod -aG sudo alice\n")
      << "no wheel group: skipped without error";
  EXPECT_EQ(box.read(box.rule), "alice ALL=(ALL) NOPASSWD:ALL\n");
  EXPECT_EQ(mode_of(box.rule), "0440");
  EXPECT_EQ(box.read(box.wsl_conf), "[boot]\nsystemd=true\n\n[user]\ndefault=alice\n");
}

// Only `useradd` is skipped for a user who exists; the group, the rule and wsl.conf are still
// written.
TEST(WslScripts, ConfigureLeavesAnExistingUser) {
  Sandbox box;
  ASSERT_EQ(box.run(wsl_bootstrap::configure_script("root"), "wheel", true), 0);
  EXPECT_EQ(box.read(box.log), "id -u root\nusermod -aG wheel root\n");
  EXPECT_EQ(box.read(box.rule), "root ALL=(ALL) NOPASSWD:ALL\n");
  EXPECT_EQ(box.read(box.wsl_conf), "[boot]\nsystemd=true\n\n[user]\ndefault=root\n");
}

TEST(WslScripts, GrantReplacesTheRuleAndRevokeRemovesIt) {
  Sandbox box;
  // Two old lines, so that a rule appended or only partly overwritten would show.
  std::ofstream(box.rule) << "someone ALL=(ALL) NOPASSWD:ALL\nmore\n";
  ASSERT_EQ(box.run(wsl_bootstrap::grant_script("bob")), 0);
  EXPECT_EQ(box.read(box.rule), "bob ALL=(ALL) NOPASSWD:ALL\n");
  EXPECT_EQ(mode_of(box.rule), "0440");
  ASSERT_EQ(box.run(wsl_bootstrap::revoke_script()), 0);
  EXPECT_FALSE(std::filesystem::exists(box.rule));
  EXPECT_EQ(box.run(wsl_bootstrap::revoke_script()), 0) << "a missing rule is no error";
}

TEST(WslScripts, SystemdIsAppendedOnlyWhenNoSystemdLineExists) {
  // Any uncommented systemd line counts, even one set to false or with blanks before the equals
  // sign; a commented one does not. A missing file and an empty one end up the same.
  const std::pair<std::optional<std::string>, std::string> cases[] = {
      {std::nullopt, "\n[boot]\nsystemd=true\n"},
      {"", "\n[boot]\nsystemd=true\n"},
      {"[user]\ndefault=me\n", "[user]\ndefault=me\n\n[boot]\nsystemd=true\n"},
      {"[boot]\nsystemd=false\n", "[boot]\nsystemd=false\n"},
      {"[boot]\nsystemd  =true\n", "[boot]\nsystemd  =true\n"},
      {"# systemd=true\n", "# systemd=true\n\n[boot]\nsystemd=true\n"},
  };
  for (const auto& [before, after] : cases) {
    Sandbox box;
    // With no value the file is not created at all, so the script meets a missing wsl.conf.
    if (before) std::ofstream(box.wsl_conf) << *before;
    ASSERT_EQ(box.run(wsl_bootstrap::systemd_script()), 0) << before.value_or("(missing)");
    EXPECT_EQ(box.read(box.wsl_conf), after) << before.value_or("(missing)");
  }
}
