// The one writer of the board's files: the old file stays whole until the new
// one is complete on the disk, and no temporary file is left behind.
#include "core/file_writer.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <set>

#include "shell/nofollow_fs.hpp"
#include "support/fake_app.hpp"

namespace board::app {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// Checks core::write_file_atomically, and shell::nofollow_write_file on a full disk, by what is
// left afterwards: the target's bytes, its mode and the names in its folder. A table runs
// replacements and refusals in a new folder each under a fixed umask, while the FullDisk fixture
// mounts a small tmpfs and fills it so that writes run out of space. Both set up old files through
// put, which uses chmod because a umask would trim the mode at creation and opening an existing
// file leaves its mode alone. A temporary file left behind shows up as an extra name.
void put(const fs::path& p, const std::string& bytes, mode_t mode = 0644) {
  std::ofstream(p, std::ios::binary) << bytes;
  ::chmod(p.c_str(), mode);
}

// Lists one level only, hidden names included, and as a set, so the order the file system gives
// does not matter.
std::set<std::string> names_in(const fs::path& dir) {
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
  return out;
}

mode_t mode_of(const fs::path& p) {
  struct stat st {};
  // lstat looks at a link itself, not its target, so the link cases can show that the link is
  // still there. The mask drops the file type and keeps the permission bits; 0 stands for nothing
  // at the path.
  return ::lstat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// The umask belongs to the whole process, so the destructor puts the old one back even when a
// failed ASSERT leaves the test early.
class Umask {
 public:
  explicit Umask(mode_t m) : old_(::umask(m)) {}
  ~Umask() { ::umask(old_); }

 private:
  mode_t old_;
};

TEST(FileWriter, WritesWholeFilesAndRefusesWhatItMayNotReplace) {
  // Fixes the modes expected below whatever umask the tests are started with: a folder made with
  // 0777 comes out as 0755.
  const Umask umask(022);
  const struct Case {
    const char* what;
    std::function<void(const fs::path&)> before;
    core::FileWriteOptions options;
    const char* error;                 // part of the refusal, or none: written
    // Looked at only when an error is expected.
    bool at_create;                    // the refusal came before a byte was written
    // Read through the path, so for a link to a file these are the bytes of "real", which must be
    // unchanged.
    std::string after;                 // the target's bytes afterwards
    mode_t mode;                       // the target's mode afterwards
    std::set<std::string> names;       // everything in the folder afterwards
  } cases[] = {
      {"a new file", [](const fs::path&) {}, {}, nullptr, false, "new", 0644, {"target"}},
      {"a file replaced keeps its mode", [](const fs::path& d) { put(d / "target", "old text", 0640); }, {}, nullptr,
       false, "new", 0640, {"target"}},
      {"a private new file", [](const fs::path&) {}, {.private_to_user = true}, nullptr, false, "new", 0600,
       {"target"}},
      {"a private file over a readable one", [](const fs::path& d) { put(d / "target", "old", 0644); },
       {.private_to_user = true}, nullptr, false, "new", 0600, {"target"}},
      {"a new-only file where one is", [](const fs::path& d) { put(d / "target", "old", 0644); },
       {.replace = false}, "file exists", true, "old", 0644, {"target"}},
      {"a link to a file", [](const fs::path& d) {
         put(d / "real", "real", 0644);
         fs::create_symlink(d / "real", d / "target");
       },
       {}, core::kLinkNotFollowed, true, "real", 0777, {"real", "target"}},
      {"a dangling link", [](const fs::path& d) { fs::create_symlink(d / "nowhere", d / "target"); }, {},
       core::kLinkNotFollowed, true, "", 0777, {"target"}},
      {"a folder in the file's place", [](const fs::path& d) { fs::create_directory(d / "target"); }, {},
       "is a directory", true, "", 0755, {"target"}},
  };
  for (const auto& c : cases) {
    TempDir dir;
    c.before(dir.path());
    auto written = core::write_file_atomically(dir.path() / "target", "new", c.options);
    if (c.error) {
      ASSERT_FALSE(written.has_value()) << c.what;
      EXPECT_NE(written.error().text.find(c.error), std::string::npos) << c.what << ": " << written.error().text;
      EXPECT_EQ(written.error().at_create, c.at_create) << c.what;
    } else {
      EXPECT_TRUE(written.has_value()) << c.what << ": " << written.error().text;
    }
    // A folder has no bytes to compare; its mode and name are still checked below.
    if (!fs::is_directory(dir.path() / "target")) {
      EXPECT_EQ(test::read_file(dir.path() / "target"), c.after) << c.what;
    }
    EXPECT_EQ(mode_of(dir.path() / "target"), c.mode) << c.what;
    EXPECT_EQ(names_in(dir.path()), c.names) << c.what;
  }
  // A folder that is not there is named, and nothing is made.
  TempDir dir;
  auto missing = core::write_file_atomically(dir.path() / "none" / "target", "x");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().text, "no such file or directory");
  EXPECT_TRUE(missing.error().at_create);
}

// A small file system of its own, filled to the last byte: needs root.
class FullDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp keeps the test body from running, but TearDown still runs, which is why
    // mounted_ records whether there is anything to unmount.
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
    if (::mount("tmpfs", dir_.path().c_str(), "tmpfs", 0, "size=256k") != 0)
      GTEST_SKIP() << "could not mount a small file system here";
    mounted_ = true;
  }
  void TearDown() override {
    // Detaches the mount even if something still holds it open. TearDown comes before the members
    // are destroyed, so dir_ is a plain folder again by then.
    if (mounted_) ::umount2(dir_.path().c_str(), MNT_DETACH);
  }
  void fill() {
    std::ofstream out(dir_.path() / "filler", std::ios::binary);
    const std::string block(4096, 'f');
    // Flushing after every block hands it to the file system at once, so the loop ends at the
    // first block that does not fit. At 256 KiB there is room for at most 64 blocks of 4096 bytes.
    while (out.write(block.data(), block.size()) && out.flush()) {
    }
  }
  const fs::path& root() const { return dir_.path(); }

 private:
  TempDir dir_;
  bool mounted_ = false;
};

TEST_F(FullDisk, AFailedWriteLeavesTheOldFileWholeAndNoTemporary) {
  const std::string old_text(6000, 'o');
  // 64 KiB is too much for the full disk but fits once the filler is gone, as the last step needs.
  const std::string new_text(64 * 1024, 'n');
  // The subfolder keeps the filler out of the names checked, and both it and the old draft must be
  // made before the disk is filled.
  fs::create_directory(root() / "d");
  put(root() / "d" / "draft.yaml", old_text, 0640);
  fill();
  // Through the path the page's writes take (a folder walked without links) and the plain one.
  const std::function<std::expected<void, core::FileWriteError>()> writes[] = {
      [&] { return shell::nofollow_write_file(root() / "d" / "draft.yaml", new_text); },
      [&] { return core::write_file_atomically(root() / "d" / "draft.yaml", new_text); },
  };
  for (const auto& write : writes) {
    auto written = write();
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error().text, "no space left on device");
    EXPECT_FALSE(written.error().at_create) << "the file was made; its bytes did not fit";
    const std::string now = test::read_file(root() / "d" / "draft.yaml");
    // Compared inside EXPECT_TRUE so that a failure prints a short summary and not thousands of
    // bytes.
    EXPECT_TRUE(now == old_text) << "the old file holds " << now.size() << " bytes, " << now.substr(0, 8) << "…";
    EXPECT_EQ(names_in(root() / "d"), std::set<std::string>{"draft.yaml"});
  }
  // A new file that does not fit leaves nothing.
  EXPECT_FALSE(core::write_file_atomically(root() / "d" / "session.json", new_text).has_value());
  // With no old file to fall back on, neither session.json nor a temporary may remain.
  EXPECT_EQ(names_in(root() / "d"), std::set<std::string>{"draft.yaml"});

  // With the space back the same write succeeds, which shows that the failures came from the full
  // disk and left nothing in the way.
  fs::remove(root() / "filler");
  auto again = shell::nofollow_write_file(root() / "d" / "draft.yaml", new_text);
  EXPECT_TRUE(again.has_value()) << again.error().text;
  EXPECT_EQ(test::read_file(root() / "d" / "draft.yaml"), new_text);
  // The replacement keeps the old draft's mode on this path too.
  EXPECT_EQ(mode_of(root() / "d" / "draft.yaml"), 0640u);
}

}  // namespace
}  // namespace board::app
