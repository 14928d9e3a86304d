// The provisioning run on Windows: the answers file handed into the
// distribution, the setup's output lines, and wsl.exe started by its path.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "app/provision.hpp"
#include "app/provision_files.hpp"
#include "core/file_writer.hpp"
#include "app/provision_output.hpp"
#include "win_test_support.hpp"
#include "wsl/wsl_settings.hpp"

using namespace board;
using namespace board::wintest;

namespace {

// The distribution and tool path are spelled out again in kPrefix, in kWslPath and in the network
// path inside run(). Change them together, or the fake's rules stop matching the calls.
const wsl::WslCliTarget kTarget{"Ubuntu", "/home/me/.orlim/bin/orlim"};

// The run as provision() makes it once the tool is found in the distribution.
std::expected<std::optional<std::string>, std::string> run(RecordingApp& app, const Json& answers,
                                                           bool restart = false) {
  // A failure while writing the file or translating its path is returned as the run's own error,
  // before any setup starts.
  auto file = app::write_setup_answers(answers);
  if (!file) return std::unexpected(file.error());
  auto arg = app::setup_answers_arg(kTarget, file->path());
  if (!arg) return std::unexpected(arg.error());
  // The guard `file` is a local, so the answers file exists for the whole setup run and is removed
  // on return, whether the run succeeded or failed.
  return app::run_setup(app, "\\\\wsl.localhost\\Ubuntu\\home\\me\\.orlim\\bin\\orlim", kTarget,
                        app::setup_args(*arg, restart, false));
}

using Result = std::expected<std::optional<std::string>, std::string>;
Result answered(std::string line) { return Result(std::optional<std::string>(std::move(line))); }

// This is the start of the setup call that the fake's rules match. The flags after it vary by
// test, so rules use it as a prefix.
const std::vector<std::string> kPrefix = {"-d", "Ubuntu", "-e", "/home/me/.orlim/bin/orlim", "setup"};
// The answers file's path as the distribution sees it.
const Json kWslPath = prefix_rule({"-d", "Ubuntu", "-e", "wslpath", "-u"}, {{"wslpath", true}});

}  // namespace

class WindowsProvision : public ::testing::Test {
 protected:
  // The accented letter makes every path below this folder non-ASCII, so the tests also exercise
  // the conversions between wide text and UTF-8.
  TempDir temp_{L"board-setup \u00e9"};
  // The order of the members matters: the folder must exist before TMP and TEMP point to it, and
  // destruction in reverse restores both variables before the folder is deleted.
  ScopedEnv tmp_{L"TMP", temp_.path().wstring()};
  ScopedEnv temp_env_{L"TEMP", temp_.path().wstring()};
  wsl::ScopedWslSettings settings_{wsl::default_wsl_settings()};

  // Looks at the top level of the folder only, where the answers files are written, and not into
  // subfolders such as the fake's own.
  std::vector<std::filesystem::path> answers_files() const {
    std::vector<std::filesystem::path> out;
    for (const auto& e : std::filesystem::directory_iterator(temp_.path()))
      if (e.path().filename().wstring().starts_with(L"orlim-setup-answers-")) out.push_back(e.path());
    return out;
  }
};

TEST_F(WindowsProvision, TheAnswersReachTheSetupInsideTheDistro) {
  // The last piece ends in two line feeds, which adds an empty line to the log. The result is
  // still the JSON line before it, so a trailing blank line is not taken as the answer.
  FakeWsl fake(rules({kWslPath, prefix_rule(kPrefix, {{"answers", true},
                                            {"stdout", Json::array({utf8_bytes("checking\r\n"), utf8_bytes("caf\xC3\xA9 ok\n"),
                                                                    utf8_bytes("{\"ok\":true}\n\n")})},
                                            {"stderr", utf8_bytes("a warning\r\nno newline")},
                                            {"delayMs", 10}})}));
  RecordingApp app;
  // The keys are given as b, a and the letter as an escape; the file must hold a, b and the letter
  // as plain UTF-8 bytes.
  const Json answers = Json::parse(R"({"b":true,"a":"Zo\u00eb"})");
  EXPECT_EQ(run(app, answers, true), answered("{\"ok\":true}"));

  const auto calls = fake.calls();
  ASSERT_EQ(calls.size(), 2u) << "the path translation, then the setup";
  for (const auto& call : calls) EXPECT_EQ(call.program, utf8(FakeWsl::system_copy().wstring()));
  const auto& args = calls[1].args;
  // Five arguments of kPrefix, then --answers with its value, then the two flags.
  ASSERT_EQ(args.size(), 9u);
  EXPECT_EQ(std::vector<std::string>(args.begin(), args.begin() + 5), kPrefix);
  EXPECT_EQ(args[5], "--answers");
  // For a folder on C: this gives "@/mnt/c": the marker, then the drive letter in lower case as a
  // mount point.
  const std::string expected_dir = "@/mnt/" + std::string(1, static_cast<char>(std::tolower(utf8(temp_.path().wstring())[0])));
  EXPECT_TRUE(args[6].starts_with(expected_dir)) << args[6] << ": the distribution's view of the file";
  EXPECT_NE(args[6].find("/orlim-setup-answers-"), std::string::npos) << args[6];
  EXPECT_EQ((std::vector<std::string>(args.begin() + 7, args.end())),
            (std::vector<std::string>{"--report-json", "--restart-services"}));
  EXPECT_EQ(calls[1].answers, "{\"a\":\"Zo\xC3\xAB\",\"b\":true}");

  auto log = app.lines(app::kProvisionLogEvent);
  std::vector<std::string> out, err;
  // Both streams land in one event, so they are told apart by their text and order is checked only
  // within each stream.
  for (const auto& line : log) (line == "a warning" || line == "no newline" ? err : out).push_back(line);
  EXPECT_EQ(out, (std::vector<std::string>{"checking", "caf\xC3\xA9 ok", "{\"ok\":true}", ""}));
  EXPECT_EQ(err, (std::vector<std::string>{"a warning", "no newline"}));
  EXPECT_TRUE(answers_files().empty()) << "the answers file is removed after the run";
}

TEST_F(WindowsProvision, ExitCodesBecomeTheirMessages) {
  FakeWsl fake;
  RecordingApp app;
  // Code 69 has a message of its own and the others share a general one. The negative code must be
  // printed signed, not as 3221225786.
  const std::vector<std::pair<int, std::string>> cases = {
      {69, "orlim setup restart failed after installation"},
      {5, "orlim setup exited 5"},
      {-1073741510, "orlim setup exited -1073741510"},
  };
  for (const auto& [code, message] : cases) {
    // Rewrites the scenario of the same fake, so each pass changes only the exit code.
    fake.set_scenario(rules({kWslPath, prefix_rule(kPrefix, {{"code", code}})}));
    EXPECT_EQ(run(app, Json::object()).error(), message) << code;
  }
  EXPECT_TRUE(answers_files().empty());
}

TEST_F(WindowsProvision, APlantedWslExeBesideTheBoardIsNotStarted) {
  FakeWsl fake(rules({kWslPath, prefix_rule(kPrefix, {{"stdout", utf8_bytes("done\n")}})}));
  // Windows looks in the application's folder and the current folder first
  // for a program named without a path.
  fake.place(tools_dir() / L"wsl.exe");
  const std::filesystem::path saved = std::filesystem::current_path();
  // The current folder belongs to the whole process, so it is put back before the checks. Windows
  // also cannot delete a folder that is still current, and temp_ has to be deletable.
  std::filesystem::current_path(temp_.path());
  fake.place(temp_.path() / L"wsl.exe");
  RecordingApp app;
  const auto result = run(app, Json::object());
  std::filesystem::current_path(saved);
  EXPECT_EQ(result, answered("done"));
  const auto calls = fake.calls();
  ASSERT_EQ(calls.size(), 2u);
  // The planted copies are the same program and write to the same log, so starting one of them
  // would show up here as a different path.
  for (const auto& call : calls) EXPECT_EQ(call.program, utf8(FakeWsl::system_copy().wstring()));
}

TEST_F(WindowsProvision, TheAnswersFileIsNewAndRemovedByItsGuard) {
  auto file = app::write_setup_answers(Json{{"k", "v"}});
  ASSERT_TRUE(file.has_value()) << file.error();
  const auto path = file->path();
  EXPECT_TRUE(path.filename().wstring().starts_with(L"orlim-setup-answers-" + std::to_wstring(::GetCurrentProcessId()) + L"-"));
  std::ifstream in(path, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "{\"k\":\"v\"}");
  // A stream left open could keep Windows from deleting the file when its guard ends.
  in.close();
  // Created new: a file of that name already there is an error, not overwritten.
  std::ofstream(temp_.path() / L"taken") << "x";
  EXPECT_FALSE(core::write_file_atomically(temp_.path() / L"taken", "y", {.private_to_user = true, .replace = false}).has_value());
  { auto done = std::move(*file); }
  // The inner block moved the guard into `done` and ended it, so the file must be gone although
  // `file` is still in scope.
  EXPECT_FALSE(std::filesystem::exists(path)) << "its owner could remove it";
}
