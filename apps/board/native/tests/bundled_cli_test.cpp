// The shipped command-line tool: finding it, unpacking its archive once per
// stamp (and refusing archives that would write elsewhere), and the version
// and setup-questions commands that run it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <future>

#include "fixtures/cli/fake_cli.hpp"
#include "fixtures/wsl/fake_wsl.hpp"
#include "app/bundled_cli.hpp"
#include "core/input_limits.hpp"
#include "support/hostile_files.hpp"
#include "wsl/wsl_status.hpp"

using namespace board;
using namespace board::test;
namespace fs = std::filesystem;

namespace {

// Looks at the entry itself and not at what a link points to, so a planted link with a missing
// target still counts as existing.
bool exists_nofollow(const fs::path& p) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(p, ec));
}

// Moves the modification time back from now; a negative span puts it in the future, which the
// pruning test uses.
void age(const fs::path& p, std::chrono::seconds by) {
  fs::last_write_time(p, fs::file_time_type::clock::now() - by);
}

}  // namespace

// The answer depends on a file being present, not on its content: the archive here is plain text
// and still counts. The question must also have no side effect, hence the check that the unpacking
// folder was not created.
TEST(BundledCliLocation, HasBundledCliLooksForTheProgramOrTheArchive) {
  struct Case {
    const char* name;
    bool program, archive, resource_fails;
    bool expected;
  };
  // The last case has both the program and the archive in place, yet a failed resource folder
  // lookup answers false as an ordinary value, not as an error.
  for (const Case& c : {Case{"empty folder", false, false, false, false}, Case{"program", true, false, false, true},
                        Case{"archive", false, true, false, true},
                        Case{"no resource dir", true, true, true, false}}) {
    FakeCli cli;
    if (c.program) cli.install_program();
    if (c.archive) write_file(cli.cli_dir() / "orlim-cli.tar.gz", "not looked into");
    if (c.resource_fails) cli.app.resource.reset();
    auto reply = cli.invoke("orlim_has_bundled_cli");
    ASSERT_TRUE(reply.has_value()) << c.name;
    EXPECT_EQ(*reply, Json(c.expected)) << c.name;
    EXPECT_FALSE(fs::exists(cli.bundled())) << c.name << ": nothing is unpacked";
  }
}

TEST(BundledCliLocation, TheProgramInPlaceWinsAndNeedsNoHome) {
  FakeCli cli;
  // With both variables unset no home folder can be resolved, so any step that needs one fails
  // visibly. That is how the test tells using the program in place from unpacking the archive.
  ScopedEnv no_home("ORLIM_HOME", std::nullopt), no_user_home("HOME", std::nullopt);
  EXPECT_EQ(app::bundled_cli_path(cli.app), cli.cli_dir() / "orlim") << "neither: the path that does not exist";

  cli.install_program();
  write_file(cli.cli_dir() / "orlim-cli.tar.gz", "never opened");
  EXPECT_EQ(app::bundled_cli_path(cli.app), cli.cli_dir() / "orlim");

  // With the program gone only the archive is left, and unpacking needs a home folder, so the same
  // call now fails.
  fs::remove(cli.cli_dir() / "orlim");
  EXPECT_EQ(app::bundled_cli_path(cli.app),
            std::unexpected(std::string("could not resolve the orlim home directory to extract the bundled CLI into")));

  cli.app.resource.reset();
  EXPECT_EQ(app::bundled_cli_path(cli.app),
            std::unexpected(std::string("could not resolve the app resource dir: no resource directory")));
}

TEST(BundledCliLocation, TheStampMustNameAProductAndABuild) {
  FakeCli cli;
  // No stamp is written with this archive, so the first call fails at reading it. The later steps
  // write one text after another to the same path.
  cli.install_archive({program_member()}, std::nullopt);
  const std::string stamp = (cli.cli_dir() / ".orlim-asset-stamp.json").string();
  auto missing = app::bundled_cli_path(cli.app);
  ASSERT_FALSE(missing.has_value());
  EXPECT_TRUE(missing.error().starts_with("could not read " + stamp + ": ")) << missing.error();

  // An empty build, a number as product, text that is not JSON, an array and a missing build end
  // in the same message, so a caller cannot tell a malformed stamp from an incomplete one.
  for (const std::string text : {"{\"product\":\"orlim\",\"build\":\"\"}", "{\"product\":7,\"build\":\"1\"}",
                                 "not json", "[\"orlim\",\"1\"]", "{\"product\":\"orlim\"}"}) {
    write_file(stamp, text);
    EXPECT_EQ(app::bundled_cli_path(cli.app), std::unexpected(stamp + " does not name a product and a build"))
        << text;
  }
  // These bytes are not valid UTF-8, so the failure comes from reading the file, before its
  // content is judged, and carries the other message.
  write_file(stamp, "\xFF\xFE");
  auto not_utf8 = app::bundled_cli_path(cli.app);
  ASSERT_FALSE(not_utf8.has_value());
  EXPECT_TRUE(not_utf8.error().starts_with("could not read " + stamp + ": ")) << not_utf8.error();
  EXPECT_FALSE(fs::exists(cli.bundled()));

  // Unknown keys are ignored. Product and build are joined with a dash, then the plus sign and the
  // space each become a dash, which gives the folder name orlim-1.6.1-win-x64.
  write_file(stamp, "{\"product\":\"orlim\",\"build\":\"1.6.1+win x64\",\"extra\":[1]}");
  EXPECT_EQ(app::bundled_cli_path(cli.app), cli.bundled() / "orlim-1.6.1-win-x64" / "orlim");
}

TEST(BundledCliLocation, AHostileStampIsNotReadAndIsNamed) {
  // The endings are matched to hostile_kinds() by index, so the two lists must keep the same order
  // and length; a kind added there needs its ending here. The size limit is 64 KiB, or 65536
  // bytes, so 65537 is the smallest size that must be refused.
  const std::string why[] = {"not a regular file", "a symbolic link, which is not followed",
                             "it is 8192 MiB, over its limit of 64 KiB", "does not name a product and a build",
                             "it holds NUL bytes, so it is not text", "it is 65537 bytes, over its limit of 64 KiB"};
  for (std::size_t i = 0; i < hostile_kinds().size(); ++i) {
    const auto& [kind, name] = hostile_kinds()[i];
    FakeCli cli;
    cli.install_archive({program_member()}, std::nullopt);
    const fs::path stamp = cli.cli_dir() / ".orlim-asset-stamp.json";
    // The helper is given the limit and a well-formed stamp.
    make_hostile(kind, stamp, core::limits::kOwnRecord, stamp_json("orlim", "1.0"));
    auto path = app::bundled_cli_path(cli.app);
    ASSERT_FALSE(path.has_value()) << name;
    EXPECT_NE(path.error().find(stamp.string()), std::string::npos) << path.error();
    EXPECT_TRUE(path.error().ends_with(why[i])) << name << ": " << path.error();
    EXPECT_FALSE(fs::exists(cli.bundled())) << name;
  }
}

// Replacement works on characters, not bytes: the third input is six bytes holding two characters,
// so it becomes two dashes. Letters, digits, dots, underscores and dashes stay as they are.
TEST(BundledCliLocation, SanitizedNames) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"orlim-1.6.1+win x64", "orlim-1.6.1-win-x64"},
      {"caf\xC3\xA9", "caf-"},        // one character, one dash
      {"\xE6\x97\xA5\xE6\x9C\xAC", "--"},
      {"a/b\\c..d_e", "a-b-c..d_e"},  // no separator survives
      {" \t", "--"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(app::sanitize_name(in), out) << in;
}

// Follows one installation through its life: leftovers are cleared at the first unpacking, the
// copy is reused while the stamp stays the same, and a new stamp brings a new copy and removes the
// former one.
TEST(BundledCliUnpacking, OncePerStampThenANewStampReplacesTheOldCopy) {
  FakeCli cli;
  // Three leftovers: an older copy and a staging folder aged 72 hours, both to be removed, and a
  // staging folder just made, which must survive because its owner may still be writing to it.
  fs::create_directories(cli.bundled() / "orlim-0.9");
  fs::create_directories(cli.bundled() / ".orlim-0.9.tmp-1-0");
  age(cli.bundled() / ".orlim-0.9.tmp-1-0", std::chrono::hours(72));
  fs::create_directories(cli.bundled() / ".orlim-1.0.tmp-99-4");  // another process, still unpacking

  // The link lib/up climbs one level from lib and so lands on the program at the top of the copy.
  // It stays inside the extraction folder and is therefore allowed, unlike the links in the
  // refusal test.
  cli.install_archive({folder_member("./"), program_member(), folder_member("lib"),
                       file_member("lib/data", "private", 0600), symlink_member("lib/up", "../orlim")},
                      stamp_json("orlim", "1.0"));
  const fs::path copy = cli.bundled() / "orlim-1.0";
  ASSERT_EQ(app::bundled_cli_path(cli.app), copy / "orlim");
  EXPECT_EQ(cli.bundled_names(), (std::vector<std::string>{".orlim-1.0.tmp-99-4", "orlim-1.0"}));
  EXPECT_EQ(fs::status(copy / "orlim").permissions() & fs::perms::all, fs::perms(0755));
  EXPECT_EQ(fs::status(copy / "lib" / "data").permissions() & fs::perms::all, fs::perms(0600));
  // Reading through the link must give the program's own text, which shows that the link was kept
  // and resolves within the copy.
  EXPECT_EQ(read_file(copy / "lib" / "up"), stand_in_script());
  // The time stored in the archive must survive unpacking. The file clock may count from another
  // epoch than the system clock, so the value is converted before it is compared in Unix seconds.
  EXPECT_EQ(std::chrono::duration_cast<std::chrono::seconds>(
                fs::file_time_type::clock::to_sys(fs::last_write_time(copy / "lib" / "data")).time_since_epoch())
                .count(),
            1'600'000'000);

  // The unpacked program is what the commands run.
  StandInBehaviour tool(cli.scratch(), "{\"version\":\"1.0\"}\n", "", 0);
  // The tool prints a line feed after the report, and the reply comes without it.
  EXPECT_EQ(cli.invoke("orlim_bundled_cli_version"), Json("{\"version\":\"1.0\"}"));

  // Same stamp: the copy is used as it is, even with a broken archive.
  write_file(copy / "marker", "kept");
  // Opening this archive would fail, so a successful call proves that it was not touched; the
  // marker proves that the folder was not replaced.
  write_file(cli.cli_dir() / "orlim-cli.tar.gz", "broken");
  EXPECT_EQ(app::bundled_cli_path(cli.app), copy / "orlim");
  EXPECT_TRUE(fs::exists(copy / "marker"));

  cli.install_archive({program_member()}, stamp_json("orlim", "2.0"));
  EXPECT_EQ(app::bundled_cli_path(cli.app), cli.bundled() / "orlim-2.0" / "orlim");
  // The 1.0 copy is pruned at once, whatever its age, while the young staging folder is still left
  // alone.
  EXPECT_EQ(cli.bundled_names(), (std::vector<std::string>{".orlim-1.0.tmp-99-4", "orlim-2.0"}));
}

// Each archive also holds a valid program, so a refusal must undo or prevent the good members too
// and not merely skip the bad one.
TEST(BundledCliUnpacking, ArchivesThatWouldWriteOutsideAreRefusedWhole) {
  struct Case {
    const char* name;
    std::vector<Member> members;
    std::string reason;
  };
  TempDir outside_dir;
  // The absolute member aims at a separate temporary folder, so a write that got through would be
  // seen there and not in the fake home.
  const std::string absolute = (outside_dir.path() / "planted").string();
  // Two cases turn on resolving links. As plain text s/s/../escaped stays inside, but s points to
  // the folder itself, so the two dots climb above it. The link lib/l to ../orlim is fine within
  // lib, yet a hard link to it at the top would carry the same target one level higher and point
  // outside.
  const std::vector<Case> cases = {
      {"parent member", {program_member(), file_member("../escaped", "x")},
       "the member ../escaped would be written outside the extraction folder"},
      {"parent inside a name", {program_member(), file_member("lib/../../escaped", "x")},
       "the member lib/../../escaped would be written outside the extraction folder"},
      {"absolute member", {program_member(), file_member(absolute, "x")},
       "the member " + absolute + " would be written outside the extraction folder"},
      {"link pointing up", {program_member(), symlink_member("out", "../../escaped")},
       "the link out points outside the extraction folder"},
      {"absolute link", {program_member(), symlink_member("etc", outside_dir.path().string())},
       "the link etc points outside the extraction folder"},
      {"member written through a link", {program_member(), symlink_member("d", "lib"), file_member("d/x", "x")},
       "the member d/x would be written through a link"},
      {"link whose target climbs past another link",
       {symlink_member("t", "s/s/../escaped"), symlink_member("s", "."), program_member()},
       "the link t points outside the extraction folder"},
      {"hard link out", {program_member(), hardlink_member("h", "../escaped")},
       "the link h points outside the extraction folder"},
      {"hard link to a link", {program_member(), symlink_member("lib/l", "../orlim"), hardlink_member("m", "lib/l")},
       "the link m points outside the extraction folder"},
  };
  for (const Case& c : cases) {
    FakeCli cli;
    cli.install_archive(c.members, stamp_json("orlim", "1.0"));
    auto path = app::bundled_cli_path(cli.app);
    EXPECT_EQ(path, std::unexpected("could not extract " + (cli.cli_dir() / "orlim-cli.tar.gz").string() + ": " +
                                    c.reason))
        << c.name;
    // Nothing may remain, neither the final copy nor the staging folder.
    EXPECT_EQ(cli.bundled_names(), std::vector<std::string>{}) << c.name << ": nothing half-unpacked is left";
    EXPECT_FALSE(exists_nofollow(cli.home() / "escaped")) << c.name;
    // Staging folders sit directly in this folder, so a member named ../escaped would land here;
    // one climbing further would land above it, which the other checks look at.
    EXPECT_FALSE(exists_nofollow(cli.bundled() / "escaped")) << c.name;
    EXPECT_FALSE(exists_nofollow(absolute)) << c.name;
  }
}

// Covers archives that fail for their content and not for where they write: a program in the wrong
// place, a file cut short and a file that is no archive. None may leave a folder behind.
TEST(BundledCliUnpacking, APayloadWithoutTheProgramAtItsTopFails) {
  FakeCli cli;
  cli.install_archive({folder_member("bin"), file_member("bin/orlim", "#!/bin/sh\n", 0755)},
                      stamp_json("orlim", "1.0"));
  auto path = app::bundled_cli_path(cli.app);
  ASSERT_FALSE(path.has_value());
  // The message names the staging folder, so the program is looked for before the copy gets its
  // final name. The end of that folder's name varies, hence the separate checks on the start and
  // the end of the message.
  const std::string prefix = "the extracted payload has no orlim at " + (cli.bundled() / ".orlim-1.0.tmp-").string();
  EXPECT_TRUE(path.error().starts_with(prefix)) << path.error();
  EXPECT_TRUE(path.error().ends_with("/orlim")) << path.error();
  EXPECT_EQ(cli.bundled_names(), std::vector<std::string>{});

  // Cut short inside the data: the damage shows before anything is written.
  std::vector<Member> members = {program_member()};
  std::uint32_t noise = 1;  // bytes that do not compress, so the cut lies past the first read
  for (int i = 0; i < 64; ++i) {
    std::string bytes(4096, '\0');
    // The 32-bit product wraps around by design, and the top 8 bits of each state become the byte.
    // The 64 members of 4096 bytes add up to 256 KiB of poorly compressible data.
    for (char& b : bytes) b = static_cast<char>((noise = noise * 1664525u + 1013904223u) >> 24);
    members.push_back(file_member("data/" + std::to_string(i), bytes));
  }
  // The stamp from the first installation is still in place, so the failure below can only come
  // from the archive.
  cli.install_archive(members, std::nullopt);
  const std::string whole = read_file(cli.cli_dir() / "orlim-cli.tar.gz");
  write_file(cli.cli_dir() / "orlim-cli.tar.gz", whole.substr(0, whole.size() * 2 / 3));
  auto truncated = app::bundled_cli_path(cli.app);
  ASSERT_FALSE(truncated.has_value());
  EXPECT_TRUE(
      truncated.error().starts_with("could not extract " + (cli.cli_dir() / "orlim-cli.tar.gz").string() + ": "))
      << truncated.error();
  EXPECT_EQ(cli.bundled_names(), std::vector<std::string>{});

  // Text without any archive structure is already refused on opening, so the message says open
  // where the shortened file says extract.
  write_file(cli.cli_dir() / "orlim-cli.tar.gz", "not an archive at all");
  auto broken = app::bundled_cli_path(cli.app);
  ASSERT_FALSE(broken.has_value());
  EXPECT_TRUE(broken.error().starts_with("could not open " + (cli.cli_dir() / "orlim-cli.tar.gz").string() + ": "))
      << broken.error();
  EXPECT_EQ(cli.bundled_names(), std::vector<std::string>{});
}

// Four calls start with nothing unpacked, and 200 files give them time to overlap. Whichever
// finishes first, all must succeed with the same path, and no staging folder may be left over.
TEST(BundledCliUnpacking, ConcurrentCallsShareOneCopy) {
  FakeCli cli;
  std::vector<Member> members = {program_member()};
  for (int i = 0; i < 200; ++i) members.push_back(file_member("data/" + std::to_string(i), std::string(4096, 'x')));
  cli.install_archive(members, stamp_json("orlim", "1.0"));
  std::vector<std::future<std::expected<fs::path, std::string>>> calls;
  for (int i = 0; i < 4; ++i)
    calls.push_back(std::async(std::launch::async, [&] { return app::bundled_cli_path(cli.app); }));
  for (auto& call : calls) EXPECT_EQ(call.get(), cli.bundled() / "orlim-1.0" / "orlim");
  EXPECT_EQ(cli.bundled_names(), std::vector<std::string>{"orlim-1.0"});
}

// Calls the pruning directly with b as the copy to keep. Other copies go whatever their age,
// staging folders go from 24 hours on, and plain files are not touched.
TEST(BundledCliUnpacking, PruningKeepsTheCurrentCopyAndYoungStagingFolders) {
  TempDir root;
  struct Entry {
    std::string name;
    std::chrono::seconds age;
    bool kept;
  };
  // The limit is 86,400 seconds: the folder at exactly that age goes, while the one at 86,390
  // stays with ten seconds to spare for the test's own running time. A dot at the front alone
  // protects nothing: .hidden lacks the staging mark and is removed.
  const std::vector<Entry> entries = {
      {"a", std::chrono::seconds(0), false},
      {"b", std::chrono::seconds(0), true},
      {".b.tmp-12-0", std::chrono::minutes(10), true},
      {".a.tmp-7-3", std::chrono::hours(48), false},
      {".tmp-5-5", std::chrono::seconds(86'390), true},
      {".x.tmp-5-6", std::chrono::seconds(86'400), false},
      {".c.tmp-1-1", -std::chrono::hours(1), true},  // modified in the future
      {".hidden", std::chrono::seconds(0), false},
  };
  for (const auto& e : entries) {
    // The inner folder is made before the age is set, because creating it renews the modification
    // time of its parent.
    fs::create_directories(root.path() / e.name / "inside");
    age(root.path() / e.name, e.age);
  }
  write_file(root.path() / "plain-file", "not a folder");
  app::prune_bundled_cli(root.path(), "b");
  for (const auto& e : entries) EXPECT_EQ(fs::exists(root.path() / e.name), e.kept) << e.name;
  EXPECT_TRUE(fs::exists(root.path() / "plain-file"));
}

// The process id keeps two processes apart, and the part after it must differ between two calls
// with the same arguments, so callers in one process do not share a staging folder.
TEST(BundledCliUnpacking, StagingNamesNeverRepeat) {
  const fs::path a = app::staging_dir("/r", "orlim-1.0");
  const fs::path b = app::staging_dir("/r", "orlim-1.0");
  const std::string prefix = "/r/.orlim-1.0.tmp-" + std::to_string(::getpid()) + "-";
  EXPECT_TRUE(a.string().starts_with(prefix)) << a;
  EXPECT_TRUE(b.string().starts_with(prefix)) << b;
  EXPECT_NE(a, b);
}

// The bridge is reset on both sides of a test, so that nothing it holds passes from one test to
// the next.
class BundledCliQueries : public ::testing::Test {
 protected:
  void SetUp() override { wsl::reset_wsl_bridge(); }
  void TearDown() override { wsl::reset_wsl_bridge(); }
};

// The version query has no error reply: a missing tool, a non-zero exit and a missing resource
// folder all answer null. On success only standard output counts, without its last line feed, and
// an invalid byte turns into the replacement character.
TEST_F(BundledCliQueries, Version) {
  struct Case {
    const char* name;
    bool program;
    std::string out, err;
    int code;
    Json expected;
  };
  const std::vector<Case> cases = {
      {"a report line", true, "{\"version\":\"1.2.3\"}\n", "", 0, "{\"version\":\"1.2.3\"}"},
      {"lines before it pass through", true, "note\n{\"version\":\"1\"}\n", "", 0, "note\n{\"version\":\"1\"}"},
      {"nothing printed", true, "", "ignored\n", 0, ""},
      {"invalid bytes", true, "v\xFF\n", "", 0, "v\xEF\xBF\xBD"},
      {"non-zero exit", true, "{\"version\":\"1\"}\n", "", 3, nullptr},
      {"no tool", false, "", "", 0, nullptr},
  };
  for (const Case& c : cases) {
    FakeCli cli;
    if (c.program) cli.install_program();
    StandInBehaviour tool(cli.scratch(), c.out, c.err, c.code);
    EXPECT_EQ(cli.invoke("orlim_bundled_cli_version"), c.expected) << c.name;
    using Runs = std::vector<std::vector<std::string>>;
    // The recorded calls show that the tool ran once with exactly these arguments, or not at all
    // when it is absent.
    EXPECT_EQ(tool.calls(), (c.program ? Runs{{"version", "--json"}} : Runs{})) << c.name;
  }
  FakeCli cli;
  cli.app.resource.reset();
  EXPECT_EQ(cli.invoke("orlim_bundled_cli_version"), Json(nullptr));
}

// Unlike the version query, this one reports why it failed, and the wording tells apart a missing
// tool, one that cannot start, one ended for its output and one that exits with an error.
TEST_F(BundledCliQueries, SetupQuestions) {
  struct Case {
    const char* name;
    bool program;
    std::string out, err;
    int code;
    core::Reply expected;
  };
  FakeCli probe;  // only for the path in the message
  // Success trims white space from both ends of the output. On failure the partial output is
  // dropped and the trimmed error stream is quoted; when that is empty, the message simply ends
  // after the colon.
  const std::vector<Case> cases = {
      {"questions, trimmed", true, "\n  {\"questions\":[]}\r\n\t", "", 0, Json("{\"questions\":[]}")},
      {"failure with a message", true, "partial", "unknown flag\n", 2,
       std::unexpected(std::string("orlim setup --questions failed (exit 2): unknown flag"))},
      {"failure without one", true, "", "", 2,
       std::unexpected(std::string("orlim setup --questions failed (exit 2): "))},
  };
  for (const Case& c : cases) {
    FakeCli cli;
    if (c.program) cli.install_program();
    StandInBehaviour tool(cli.scratch(), c.out, c.err, c.code);
    EXPECT_EQ(cli.invoke("orlim_setup_questions"), c.expected) << c.name;
    EXPECT_EQ(tool.calls(), (std::vector<std::vector<std::string>>{{"setup", "--questions", "--json"}})) << c.name;
  }

  FakeCli cli;
  EXPECT_EQ(cli.invoke("orlim_setup_questions"),
            std::unexpected("no bundled CLI at " + (cli.cli_dir() / "orlim").string()));
  // The file is now found but may not be executed, so the message moves from a missing tool to a
  // failed start.
  write_file(cli.cli_dir() / "orlim", "#!/bin/sh\n");  // no execute bit
  EXPECT_EQ(cli.invoke("orlim_setup_questions"),
            std::unexpected("could not start " + (cli.cli_dir() / "orlim").string() + ": Permission denied"));
  // A tool that prints past the output limit ran: the failure says it was ended.
  write_file(cli.cli_dir() / "orlim", "#!/bin/sh\nexec yes questions\n");
  // Rewriting the content does not make the file executable, so the permission is added here. The
  // script prints without end, so only the output limit can stop it.
  fs::permissions(cli.cli_dir() / "orlim", fs::perms::owner_all);
  EXPECT_EQ(cli.invoke("orlim_setup_questions"),
            std::unexpected((cli.cli_dir() / "orlim").string() +
                            ": the program printed more than 64 MiB on one stream; the run was ended"));
  EXPECT_EQ(cli.invoke("orlim_bundled_cli_version"), Json(nullptr));
  cli.app.resource.reset();
  EXPECT_EQ(cli.invoke("orlim_setup_questions"),
            std::unexpected(std::string("could not resolve the app resource dir: no resource directory")));
}

// The tool is a Linux program, so its Windows path is first translated by wslpath, and the
// translated path is then run in the distribution with the same arguments as elsewhere.
TEST_F(BundledCliQueries, OnWindowsTheToolRunsInsideTheDistro) {
  FakeCli cli;
  const fs::path tool = cli.install_program();
  FakeWsl wsl(rules({rule({"-d", "Ubuntu", "-e", "sh", "-lc", "echo \"${ORLIM_HOME:-$HOME/.orlim}\""},
                          {{"stdout", utf8("/home/me/.orlim\n")}}),
                     rule({"-d", "Ubuntu", "-e", "wslpath", "-u", tool.string()}, {{"stdout", utf8("/mnt/r/orlim\n")}}),
                     rule({"-d", "Ubuntu", "-e", "/mnt/r/orlim", "version", "--json"},
                          {{"stdout", utf8("{\"version\":\"2\"}\n")}}),
                     rule({"-d", "Ubuntu", "-e", "/mnt/r/orlim", "setup", "--questions", "--json"},
                          {{"stderr", utf8("no systemd\n")}, {"code", 3}})}));
  {
    // The settings hold for this block only, so the second part starts with its own and does not
    // inherit a usable distribution.
    wsl::ScopedWslSettings windows(fake_windows(wsl, {{"ORLIM_WSL_DISTRO", "Ubuntu"}}));
    EXPECT_EQ(cli.invoke("orlim_bundled_cli_version"), Json("{\"version\":\"2\"}"));
    EXPECT_EQ(cli.invoke("orlim_setup_questions"),
              std::unexpected(std::string("orlim setup --questions failed (exit 3): no systemd")));
  }
  // Without this reset the distribution found above could still be in use, and the unusable name
  // would not be put to the test.
  wsl::reset_wsl_bridge();
  wsl::ScopedWslSettings unusable(fake_windows(wsl, {{"ORLIM_WSL_DISTRO", "Ub untu"}}));
  // The name with a space in it is not accepted. The two commands keep their manners here too:
  // null for the version, an explained error for the questions.
  EXPECT_EQ(cli.invoke("orlim_bundled_cli_version"), Json(nullptr));
  auto questions = cli.invoke("orlim_setup_questions");
  ASSERT_FALSE(questions.has_value());
  EXPECT_TRUE(questions.error().starts_with("the Orlim payload on Windows is a Linux binary and no WSL distro"))
      << questions.error();
}
