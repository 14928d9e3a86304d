#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "core/input_limits.hpp"
#include "shell/fs_scope.hpp"
#include "shell/nofollow_fs.hpp"
#include "shell/path_resolve.hpp"
#include "shell/plugins/plugins.hpp"
#include "shell/router.hpp"
#include "support/fake_app.hpp"

using namespace board;
using namespace board::core;
using namespace board::shell;
using board::test::error_of;
namespace fs = std::filesystem;

namespace {

// The fs plug-in behind the router, on a home with an Orlim folder and,
// beside it, an outside folder holding a secret.
class FsPluginTest : public ::testing::Test {
 protected:
  FsPluginTest() : router(GrantTable::standard()) { router.add_plugin(make_fs_plugin()); }

  Reply call(const std::string& command, Json args) {
    return test::call_and_wait([&](Invocation inv) { router.dispatch(std::move(inv), app); }, "plugin:fs|" + command,
                               std::move(args));
  }
  Reply call_path(const std::string& command, const std::string& path) { return call(command, {{"path", path}}); }

  test::TempDir dir;
  fs::path home = [this] {
    for (auto d : {"home/.orlim/tmp", "home/.orlim/crash", "home/.orlim/sequence-drafts", "outside/sub"})
      fs::create_directories(dir.path() / d);
    std::ofstream(dir.path() / "outside/secret.txt") << "SECRET";
    std::ofstream(dir.path() / "outside/sub/inner.txt") << "SECRET";
    return dir.path() / "home";
  }();
  fs::path tmp = home / ".orlim/tmp";
  fs::path outside = dir.path() / "outside";
  test::FakeApp app{home};
  Router router;
};

TEST_F(FsPluginTest, ReadsAndWritesInsideTheScope) {
  EXPECT_EQ(call("write_text_file", {{"path", (tmp / "a.json").string()}, {"contents", "{}"}}), Reply(nullptr));
  EXPECT_EQ(call_path("read_text_file", (tmp / "a.json").string()), Reply("{}"));
  // A link that stays inside the scope is followed for reading.
  fs::create_symlink(tmp / "a.json", tmp / "alias.json");
  EXPECT_EQ(call_path("read_text_file", (tmp / "alias.json").string()), Reply("{}"));
  EXPECT_EQ(call_path("exists", (home / ".orlim/crash").string()), Reply(true));
  EXPECT_EQ(call_path("exists", (home / ".orlim/sequence-drafts").string()), Reply(true));
  EXPECT_EQ(call("mkdir", {{"path", (home / ".orlim/sequence-drafts/d/e").string()}, {"options", {{"recursive", true}}}}),
            Reply(nullptr));
  EXPECT_TRUE(fs::is_directory(home / ".orlim/sequence-drafts/d/e"));
  EXPECT_EQ(call("remove", {{"path", (home / ".orlim/sequence-drafts/d").string()}, {"options", {{"recursive", true}}}}),
            Reply(nullptr));
  EXPECT_FALSE(fs::exists(home / ".orlim/sequence-drafts/d"));
  auto missing = call_path("read_text_file", (tmp / "none.json").string());
  EXPECT_EQ(error_of(missing), "failed to open file at path: " + (tmp / "none.json").string() +
                                   " with error: No such file or directory");
}

// Every way out that was found: each is refused and nothing outside changes.
TEST_F(FsPluginTest, HostilePathsAreRefused) {
  const std::string t = tmp.string();
  fs::create_symlink(outside / "sub", tmp / "linkdir");
  fs::create_symlink(outside / "new.txt", tmp / "dangling");
  fs::create_symlink(outside / "secret.txt", tmp / "to-secret");
  fs::create_symlink("loop", tmp / "loop");
  const std::string nul_path = std::string("/etc/passwd") + '\0' + [] {
    std::string up;
    for (int i = 0; i < 20; ++i) up += "/..";
    return up;
  }() + t + "/x";
  struct Case {
    const char* command;
    std::string path;
    const char* error;  // a part of the refusal's text
  };
  const Case cases[] = {
      {"read_text_file", nul_path, "NUL byte"},
      {"write_text_file", nul_path, "NUL byte"},
      {"mkdir", nul_path, "NUL byte"},
      {"remove", nul_path, "NUL byte"},
      {"read_dir", nul_path, "NUL byte"},
      {"exists", nul_path, "NUL byte"},
      {"read_text_file", t + "/linkdir/../secret.txt", "forbidden path"},
      {"read_text_file", t + "/linkdir/inner.txt", "forbidden path"},
      {"read_dir", t + "/linkdir", "forbidden path"},
      {"read_text_file", t + "/to-secret", "forbidden path"},
      {"write_text_file", t + "/dangling", "symbolic link"},
      {"write_text_file", t + "/to-secret", "symbolic link"},
      {"write_text_file", t + "/linkdir/new.txt", "forbidden path"},
      {"mkdir", t + "/linkdir/x", "forbidden path"},
      {"read_text_file", t + "/loop", "Too many levels of symbolic links"},
      {"read_text_file", t + "/nothing/../../tmp/x", "No such file"},
      {"read_text_file", "", "empty"},
  };
  for (const auto& c : cases) {
    Json args = {{"path", c.path}};
    if (std::string(c.command) == "write_text_file") args["contents"] = "pwned";
    const std::string e = error_of(call(c.command, args));
    EXPECT_NE(e.find(c.error), std::string::npos) << c.command << " " << c.path << ": " << e;
    EXPECT_EQ(e.find("SECRET"), std::string::npos);
  }
  EXPECT_FALSE(fs::exists(outside / "new.txt"));
  EXPECT_EQ(test::read_file(outside / "secret.txt"), "SECRET");
}

TEST_F(FsPluginTest, RemovingALinkRemovesTheLinkOnly) {
  fs::create_symlink(outside / "secret.txt", tmp / "to-secret");
  fs::create_symlink(outside / "sub", tmp / "to-sub");
  fs::create_directories(tmp / "tree");
  fs::create_symlink(outside / "sub", tmp / "tree/inner-link");
  EXPECT_EQ(call_path("remove", (tmp / "to-secret").string()), Reply(nullptr));
  EXPECT_EQ(call("remove", {{"path", (tmp / "to-sub").string()}, {"options", {{"recursive", true}}}}), Reply(nullptr));
  EXPECT_EQ(call("remove", {{"path", (tmp / "tree").string()}, {"options", {{"recursive", true}}}}), Reply(nullptr));
  EXPECT_FALSE(fs::exists(fs::symlink_status(tmp / "to-secret")));
  EXPECT_FALSE(fs::exists(fs::symlink_status(tmp / "tree")));
  EXPECT_EQ(test::read_file(outside / "secret.txt"), "SECRET");
  EXPECT_EQ(test::read_file(outside / "sub/inner.txt"), "SECRET");
}

// A file swapped for a link to the secret while calls run: the walk opens
// exactly what was checked, so no read ever returns the secret. The calls go on
// until the swapper has swapped many times, however the threads are scheduled.
TEST_F(FsPluginTest, SwappingAFileForALinkNeverLeadsOut) {
  const fs::path target = tmp / "x";
  std::ofstream(tmp / "x.file") << "inside";
  std::ofstream(target) << "inside";
  std::atomic<bool> stop{false};
  std::atomic<int> swaps{0};
  std::thread swapper([&] {
    const std::string file = (tmp / "x.file").string(), link = (tmp / "x.link").string();
    while (!stop) {
      ::unlink(link.c_str());
      if (::symlink((outside / "secret.txt").c_str(), link.c_str()) == 0) ::rename(link.c_str(), target.c_str());
      std::ofstream(file) << "inside";
      ::rename(file.c_str(), target.c_str());
      ++swaps;
    }
  });
  int leaked = 0;
  for (int i = 0; i < 400 || swaps < 200; ++i) {
    auto r = call_path("read_text_file", target.string());
    if (r && *r == Json("SECRET")) ++leaked;
    (void)call("write_text_file", {{"path", target.string()}, {"contents", "inside"}});
  }
  stop = true;
  swapper.join();
  EXPECT_EQ(leaked, 0);
  EXPECT_EQ(test::read_file(outside / "secret.txt"), "SECRET");  // no write went through the link
  // The swapper's last step left a plain file: the same path reads once nothing moves it.
  EXPECT_EQ(call_path("read_text_file", target.string()), Reply("inside"));
}

// Every way to reach the daemon token (or another credential) from an entry
// other than its own: each read is refused as a credential read and the
// token's text never comes back, while the token's own path still reads.
TEST_F(FsPluginTest, CredentialsAreReadThroughTheirOwnPathOnly) {
  const fs::path orlim = home / ".orlim";
  const fs::path token = orlim / "daemon-token";
  const fs::path run = orlim / "sequence/p/r";
  const fs::path forms = tmp / "forms";
  for (const auto& d : {run, forms}) fs::create_directories(d);
  std::ofstream(token) << "TOKEN-1234";
  std::ofstream(run / "notes.md") << "plain";
  fs::create_symlink("../../../daemon-token", run / "ORLIM-TASK.md");  // relative, as a report would plant it
  fs::create_symlink(token, forms / "artefact.md");
  fs::create_hard_link(token, run / "CLAUDE-TASK.md");
  fs::create_hard_link(token, forms / "hard.md");
  fs::create_symlink(forms / "hard.md", tmp / "to-hard");  // a link to a hard link
  fs::create_symlink(tmp / "chain-2", tmp / "chain-1");    // a chain of links
  fs::create_symlink(run / "ORLIM-TASK.md", tmp / "chain-2");
  fs::create_symlink(orlim, tmp / "orlim-dir");           // a folder link to the token's folder
  std::ofstream(run / "daemon-token") << "TOKEN-1234";    // a credential's name elsewhere
  std::ofstream(tmp / "orlim-setup-answers-1-2.json") << "{\"TOKEN-1234\":1}";
  const std::string cases[] = {
      (run / "ORLIM-TASK.md").string(),
      (forms / "artefact.md").string(),
      (run / "CLAUDE-TASK.md").string(),
      (forms / "hard.md").string(),
      (tmp / "to-hard").string(),
      (tmp / "chain-1").string(),
      (tmp / "orlim-dir/daemon-token").string(),
      (tmp / "../daemon-token").string(),  // the token itself, named through the tmp entry
      (run / "daemon-token").string(),
      (tmp / "orlim-setup-answers-1-2.json").string(),
  };
  for (const auto& path : cases) {
    const std::string e = error_of(call_path("read_text_file", path));
    EXPECT_EQ(e, "refusing to read a credential file: " + path);
    EXPECT_EQ(e.find("TOKEN"), std::string::npos) << path;
  }
  EXPECT_EQ(call_path("read_text_file", token.string()), Reply("TOKEN-1234"));
  EXPECT_EQ(call_path("read_text_file", (run / "notes.md").string()), Reply("plain"));
  EXPECT_EQ(call_path("exists", (run / "ORLIM-TASK.md").string()), Reply(true));  // nothing of it is read
}

// A file the scope admitted and then swapped for a hard link to the token
// before it is opened: the opened file is judged again.
TEST_F(FsPluginTest, AFileSwappedForAHardLinkToTheTokenIsRefusedWhenOpened) {
  const fs::path token = home / ".orlim/daemon-token";
  std::ofstream(token) << "TOKEN-1234";
  const fs::path file = tmp / "report.json";
  std::ofstream(file) << "{}";
  const FsScope& scope = app.fs_scope();
  auto admitted = scope.admit(FsCommand::read_text_file, file.string());
  ASSERT_TRUE(admitted) << admitted.error();
  fs::remove(file);
  fs::create_hard_link(token, file);
  std::optional<std::string> refused;
  auto text = nofollow_read_file(*admitted, core::limits::kPageFile, [&](const FileIdentity& opened) {
    refused = scope.credential_refusal(file.string(), opened);
    return refused;
  });
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error().text, "refusing to read a credential file: " + file.string());
  // The token through its own path passes the same check.
  auto own = nofollow_read_file(token, core::limits::kPageFile, [&](const FileIdentity& opened) {
    return scope.credential_refusal(token.string(), opened);
  });
  ASSERT_TRUE(own) << own.error().text;
  EXPECT_EQ(*own, "TOKEN-1234");
}

// The setup answers live outside the scope; a hard link to one inside it is
// refused once the board has named the file a credential, also after the
// answers file itself is gone.
TEST_F(FsPluginTest, AHardLinkToTheSetupAnswersIsRefused) {
  const fs::path answers = dir.path() / "outside/answers.json";
  std::ofstream(answers) << "{\"password\":\"SECRET\"}";
  fs::create_hard_link(answers, tmp / "answers-copy.json");
  EXPECT_EQ(call_path("read_text_file", (tmp / "answers-copy.json").string()), Reply("{\"password\":\"SECRET\"}"));
  app.fs_scope().add_credential_identity(*file_identity(answers));
  fs::remove(answers);
  EXPECT_EQ(error_of(call_path("read_text_file", (tmp / "answers-copy.json").string())),
            "refusing to read a credential file: " + (tmp / "answers-copy.json").string());
}

TEST_F(FsPluginTest, BytesThatAreNotUtf8) {
  std::ofstream(tmp / "latin1.txt", std::ios::binary) << "caf\xE9";
  EXPECT_EQ(error_of(call_path("read_text_file", (tmp / "latin1.txt").string())),
            "failed to read file at path: " + (tmp / "latin1.txt").string() +
                " with error: the file is not UTF-8 text");
  std::ofstream(home / ".orlim/crash/bad\xFFname.json") << "{}";
  auto listed = call_path("read_dir", (home / ".orlim/crash").string());
  ASSERT_TRUE(listed) << listed.error();
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ((*listed)[0]["name"], "bad\xEF\xBF\xBDname.json");
  EXPECT_NO_THROW((void)listed->dump());
}

// A listing holds at most the limit's entries and says when there were more.
TEST_F(FsPluginTest, AListingStopsAtItsLimitAndSaysSo) {
  const fs::path crash = home / ".orlim/crash";
  for (std::size_t i = 0; i < core::limits::kDirEntries; ++i) std::ofstream(crash / (std::to_string(i) + ".json"));
  auto whole = call_path("read_dir", crash.string());
  ASSERT_TRUE(whole) << whole.error();
  ASSERT_TRUE(whole->is_array()) << "at the limit the listing is whole";
  EXPECT_EQ(whole->size(), core::limits::kDirEntries);

  for (int i = 0; i < 5; ++i) std::ofstream(crash / ("more-" + std::to_string(i) + ".json"));
  auto stopped = call_path("read_dir", crash.string());
  ASSERT_TRUE(stopped) << stopped.error();
  ASSERT_TRUE(stopped->is_object()) << stopped->dump().substr(0, 100);
  EXPECT_EQ((*stopped)["entries"].size(), core::limits::kDirEntries);
  EXPECT_EQ((*stopped)["stopped"], crash.string() + " holds more than 10000 entries; only the first 10000 are listed");
}

TEST_F(FsPluginTest, FilesOverThePageLimitAreRefusedWithTheirSize) {
  const std::uint64_t limit = core::limits::kPageFile;
  const std::tuple<std::uint64_t, std::string> cases[] = {
      {limit, ""},
      {limit + 1, " is 4.1 MiB; files over 4 MiB are not shown"},
      {256 * core::limits::kMiB, " is 256 MiB; files over 4 MiB are not shown"},
      {std::uint64_t{1} << 40, " is 1048576 MiB; files over 4 MiB are not shown"},  // a sparse terabyte, never read
  };
  for (const auto& [size, error] : cases) {
    const fs::path file = tmp / ("plan-" + std::to_string(size) + ".md");
    {
      // Text up to the size, so the one at the limit is read whole.
      std::ofstream out(file, std::ios::binary);
      const std::string line(1023, 'x');
      for (std::uint64_t n = 0; n + 1024 <= std::min<std::uint64_t>(size, limit); n += 1024) out << line << '\n';
    }
    // Past the text the file is sparse: it takes no disk, and nothing of it is read when it is refused.
    ASSERT_EQ(::truncate(file.c_str(), static_cast<off_t>(size)), 0);
    auto r = call_path("read_text_file", file.string());
    if (error.empty()) {
      ASSERT_TRUE(r) << r.error();
      EXPECT_EQ(r->get<std::string>().size(), size);
    } else {
      EXPECT_EQ(error_of(r), file.string() + error);
    }
    fs::remove(file);
  }
}

// With a channel the text arrives through it in parts that join to the file,
// and the answer counts them; the scope and the checks stay those of a plain read.
TEST_F(FsPluginTest, AReadWithAChannelSendsTheTextInParts) {
  std::string text;
  for (int i = 0; text.size() < 700 * 1024; ++i) text += "line " + std::to_string(i) + " \"caf\xc3\xa9\" \xe2\x80\x94\n";
  std::ofstream(tmp / "long.md", std::ios::binary) << text;
  std::ofstream(tmp / "short.md") << "short";
  const auto read = [&](const fs::path& path, std::uint64_t channel) {
    return call("read_text_file", {{"path", path.string()}, {"onPart", channel}});
  };
  EXPECT_EQ(read(tmp / "long.md", 7), Reply(3));
  EXPECT_EQ(read(tmp / "short.md", 8), Reply(1));
  ASSERT_TRUE(app.wait_channel_messages(4));
  std::string joined;
  for (const auto& [channel, part] : app.channel_messages())
    if (channel == 7) joined += part.get<std::string>();
  EXPECT_EQ(joined, text);
  EXPECT_EQ(app.channel_messages().back(), std::make_pair(std::uint64_t{8}, Json("short")));
  EXPECT_NE(error_of(read(outside / "secret.txt", 9)).find("forbidden path"), std::string::npos);
  EXPECT_NE(error_of(call("read_text_file", {{"path", (tmp / "short.md").string()}, {"onPart", "x"}})).find("onPart"),
            std::string::npos);
  EXPECT_EQ(app.channel_messages().size(), 4U);
}

// A report the runner reads from its own `--out` file is program output: it
// has the output's limit; every other file, and a link dressed as a report,
// keeps the page's.
TEST_F(FsPluginTest, ReportFilesHaveTheProgramOutputLimit) {
  const std::string uuid = "0b5c2f0e-9a41-4c8e-b1d2-7f3e9a6c5d10";
  const std::uint64_t five = 5 * core::limits::kMiB;
  const std::string page = " is 5 MiB; files over 4 MiB are not shown";
  fs::create_directories(home / ".orlim/crash");
  std::ofstream(home / ".orlim/crash/big.json") << "";
  fs::create_symlink(home / ".orlim/crash/big.json", tmp / ("orlim-dispatch-" + uuid + ".json"));
  const std::tuple<fs::path, std::uint64_t, std::string> cases[] = {
      {tmp / ("orlim-sequence-" + uuid + ".json"), five, ""},
      {tmp / ("orlim-deputy-" + uuid + ".txt"), five, ""},
      {tmp / ("orlim-sequence-" + uuid + ".json"), core::limits::kProgramOutput + 1,
       " is 64.1 MiB; files over 64 MiB are not shown"},
      {tmp / "plan.md", five, page},
      {tmp / ("orlim-sequence-" + uuid + ".md"), five, page},
      {tmp / "orlim-sequence-not-a-uuid.json", five, page},
      {tmp / ("orlim-" + uuid + ".json"), five, page},
      {home / ".orlim/sequence-drafts" / ("orlim-sequence-" + uuid + ".json"), five, page},
      // The link's target is what is read, and is judged by its own name.
      {home / ".orlim/crash/big.json", five, page},
  };
  for (const auto& [file, size, error] : cases) {
    {
      std::ofstream out(file, std::ios::binary);
      const std::string line(1023, 'x');
      for (std::uint64_t n = 0; n + 1024 <= std::min<std::uint64_t>(size, five); n += 1024) out << line << '\n';
    }
    ASSERT_EQ(::truncate(file.c_str(), static_cast<off_t>(size)), 0);
    const fs::path asked = file == home / ".orlim/crash/big.json" ? tmp / ("orlim-dispatch-" + uuid + ".json") : file;
    auto r = call_path("read_text_file", asked.string());
    if (error.empty()) {
      ASSERT_TRUE(r) << asked << ": " << r.error();
      EXPECT_EQ(r->get<std::string>().size(), size) << asked;
    } else {
      EXPECT_EQ(error_of(r), file.string() + error) << asked;
    }
  }
}

TEST_F(FsPluginTest, TextWithNulBytesIsNotShown) {
  std::ofstream(tmp / "plan.md", std::ios::binary) << std::string("# plan\0\0\0", 9);
  EXPECT_EQ(error_of(call_path("read_text_file", (tmp / "plan.md").string())),
            (tmp / "plan.md").string() + " holds NUL bytes: it is not text and is not shown");
  std::ofstream(tmp / "plan.md", std::ios::binary) << "# plan\n";
  EXPECT_EQ(call_path("read_text_file", (tmp / "plan.md").string()), Reply("# plan\n"));
}

// The size on the descriptor is small when the file is opened; it then grows
// (here from the check that runs before the first read, so every time) and
// the read is refused, never past the limit.
TEST(NofollowReadFile, AFileThatGrowsAfterItIsOpenedIsNeverReadPastTheLimit) {
  test::TempDir dir;
  const fs::path file = dir.path() / "grows.md";
  constexpr std::size_t limit = 64 * 1024;
  const std::tuple<std::size_t, std::size_t, bool> cases[] = {
      // size at open, size it grows to, read
      {100, limit, true},
      {100, limit + 1, false},
      {limit, limit + 1, false},
      {100, 16 * limit, false},
  };
  for (const auto& [initial, grown, read] : cases) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << std::string(initial, 'a');
    auto text = nofollow_read_file(file, limit, [&, grown = grown](const FileIdentity&) -> std::optional<std::string> {
      std::ofstream(file, std::ios::binary | std::ios::app) << std::string(grown - initial, 'b');
      return std::nullopt;
    });
    if (read) {
      ASSERT_TRUE(text) << text.error().text;
      EXPECT_EQ(text->size(), grown);
    } else {
      ASSERT_FALSE(text) << initial << " -> " << grown;
      EXPECT_EQ(text.error().over_limit, grown);
    }
  }
}

// A writer appending while the file is read: whatever the timing, the answer
// is the file cut nowhere past the limit, or a refusal.
TEST(NofollowReadFile, AWriterAppendingDuringTheReadNeverPushesItPastTheLimit) {
  test::TempDir dir;
  const fs::path file = dir.path() / "log.md";
  constexpr std::size_t limit = 256 * 1024;
  for (int round = 0; round < 20; ++round) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << std::string(limit - 4096, 'a');
    std::atomic<bool> stop = false;
    std::thread writer([&] {
      std::FILE* out = std::fopen(file.c_str(), "ab");
      for (int i = 0; i < 4096 && !stop; ++i) {
        std::fputs("more\n", out);
        std::fflush(out);
      }
      std::fclose(out);
    });
    auto text = nofollow_read_file(file, limit);
    stop = true;
    writer.join();
    if (text) {
      EXPECT_LE(text->size(), limit);
    } else {
      ASSERT_TRUE(text.error().over_limit) << text.error().text;
      EXPECT_GT(*text.error().over_limit, limit);
    }
  }
}

TEST_F(FsPluginTest, OptionsOfTheWrongTypeAreRefused) {
  const std::string drafts = (home / ".orlim/sequence-drafts/z").string();
  const std::pair<const char*, Json> cases[] = {
      {"mkdir", {{"path", drafts}, {"options", {{"recursive", "yes"}}}}},
      {"remove", {{"path", (tmp / "a").string()}, {"options", {{"recursive", 1}}}}},
      {"mkdir", {{"path", drafts}, {"options", "recursive"}}},
      {"read_text_file", {{"path", 5}}},
      {"read_text_file", Json("x")},
      {"write_text_file", {{"path", (tmp / "a").string()}, {"contents", Json::array()}}},
  };
  for (const auto& [command, args] : cases) {
    const std::string e = error_of(call(command, args));
    EXPECT_TRUE(e.starts_with("invalid args `")) << command << " " << args.dump() << ": " << e;
  }
  EXPECT_EQ(error_of(call("mkdir", {{"path", drafts}, {"options", {{"recursive", "yes"}}}})),
            "invalid args `options.recursive` for command `plugin:fs|mkdir`: invalid type: string \"yes\", expected a "
            "boolean");
}

TEST(ResolvePath, TakesLinksAndDotsInOrder) {
  test::TempDir dir;
  const fs::path d = dir.path();
  fs::create_directories(d / "a/b");
  fs::create_directories(d / "out");
  fs::create_symlink(d / "out", d / "a/link");
  fs::create_symlink("b", d / "a/rel");
  std::ofstream(d / "a/file") << "x";
  const std::string s = d.string();
  const std::tuple<std::string, bool, std::string> cases[] = {
      {s + "/a/./b/../b", true, s + "/a/b"},
      {s + "/a/link/../a", true, s + "/a"},       // ".." after a link leaves the link's target
      {s + "/a/rel", true, s + "/a/b"},
      {s + "/a/rel", false, s + "/a/rel"},        // the final link kept
      {s + "/a/link/x", false, s + "/out/x"},     // only the final place is kept
      {s + "/a/new/deeper", true, s + "/a/new/deeper"},
      {"/", true, "/"},
      {"//usr/../", true, "/"},
  };
  for (const auto& [raw, follow, want] : cases) {
    auto got = resolve_path(raw, follow);
    ASSERT_TRUE(got) << raw << ": " << got.error();
    EXPECT_EQ(got->string(), want) << raw;
  }
  for (const std::string& bad : {s + "/a/file/x", s + "/a/new/../b", std::string("a\0b", 3), std::string()})
    EXPECT_FALSE(resolve_path(bad, true)) << bad;
}

}  // namespace
