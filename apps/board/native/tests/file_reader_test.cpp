// The one reader of the files the board finds on disk: what it reads, what it
// refuses before a byte is read, and what it never waits on.
#include "core/file_reader.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>

#include "support/fake_app.hpp"

namespace board::app {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// Runs four core readers (read_bounded_file, read_opened_file, read_file_part and read_own_file)
// on real files, links, pipes and devices, and checks the bytes or the error that comes back. Each
// test makes a temporary folder, puts its files there, calls the reader and then looks at the
// result, or at stderr for the own-file reader. This limit is shared by the tests that pass one;
// it is small enough to build files of exactly 1000 and 1001 bytes, and the log test spells out
// both numbers, so changing it means changing that text too.
constexpr std::size_t kLimit = 1000;

// The temporary stream is destroyed at the end of the statement, which flushes and closes it, so
// the bytes are in the file when this returns. Opening this way also cuts an existing file to
// nothing first.
void write(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

struct ReadCase {
  const char* what;
  std::function<fs::path(const fs::path& dir)> make;
  // An empty string here is a successful read of an empty file, so the loop tests whether a value
  // is present, not whether it has text.
  std::optional<std::string> read;        // what is read, or none: refused
  std::string refusal;                    // part of the refusal's text
  // Compared as a whole optional: a refusal for any other reason, such as a pipe or a link, must
  // carry no size at all.
  std::optional<std::uint64_t> over;      // the size a refusal for the limit names
  bool missing = false;
};

TEST(FileReader, ReadsRegularFilesWithinTheLimitAndRefusesEverythingElse) {
  const std::vector<ReadCase> cases = {
      {"a small file", [](const fs::path& d) { write(d / "f", "{}\n"); return d / "f"; }, "{}\n", "", {}},
      {"an empty file", [](const fs::path& d) { write(d / "f", ""); return d / "f"; }, "", "", {}},
      {"exactly at the limit",
       [](const fs::path& d) { write(d / "f", std::string(kLimit, 'x')); return d / "f"; },
       std::string(kLimit, 'x'), "", {}},
      {"NUL bytes are bytes like any other",
       [](const fs::path& d) { write(d / "f", std::string("a\0b", 3)); return d / "f"; }, std::string("a\0b", 3),
       "", {}},
      {"one byte over the limit",
       [](const fs::path& d) { write(d / "f", std::string(kLimit + 1, 'x')); return d / "f"; }, std::nullopt,
       "over the limit", kLimit + 1},
      {"a sparse 64 GiB file, refused by its size",
       [](const fs::path& d) {
         write(d / "f", "{}");
         // Growing the two-byte file leaves a hole, so its size is 68,719,476,736 bytes while it
         // takes almost no disk.
         fs::resize_file(d / "f", std::uintmax_t{64} << 30);
         return d / "f";
       },
       std::nullopt, "over the limit", std::uint64_t{64} << 30},
      {"a named pipe nobody writes to",
       [](const fs::path& d) { ::mkfifo((d / "p").c_str(), 0600); return d / "p"; }, std::nullopt,
       "not a regular file", {}},
      {"a device", [](const fs::path&) { return fs::path("/dev/zero"); }, std::nullopt, "not a regular file", {}},
      {"a link to /dev/zero",
       [](const fs::path& d) { fs::create_symlink("/dev/zero", d / "l"); return d / "l"; }, std::nullopt,
       "symbolic link", {}},
      {"a link to a regular file is not followed either",
       [](const fs::path& d) {
         // The target is small and regular and would be read by its own path, so only the link can
         // be the cause of the refusal.
         write(d / "f", "{}");
         fs::create_symlink(d / "f", d / "l");
         return d / "l";
       },
       std::nullopt, "symbolic link", {}},
      {"a folder", [](const fs::path& d) { fs::create_directory(d / "f"); return d / "f"; }, std::nullopt,
       "Is a directory", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new folder for each case, because the cases reuse the names "f" and "l" and making a link
    // or a folder fails where the name is taken.
    TempDir dir;
    const fs::path path = c.make(dir.path());
    const auto started = std::chrono::steady_clock::now();
    auto got = core::read_bounded_file(path, kLimit);
    // A refusal takes far less than two seconds; reading through the 64 GiB file would overrun
    // this.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
    if (c.read) {
      ASSERT_TRUE(got.has_value()) << got.error().text;
      EXPECT_EQ(*got, *c.read);
      continue;
    }
    ASSERT_FALSE(got.has_value());
    EXPECT_NE(got.error().text.find(c.refusal), std::string::npos) << got.error().text;
    EXPECT_EQ(got.error().over_limit, c.over);
    // Everything in the table exists, so a refusal must stay distinct from a file that is not
    // there.
    EXPECT_FALSE(got.error().missing);
  }
}

TEST(FileReader, AMissingFileIsMissingNotRefused) {
  TempDir dir;
  // The first path lacks only its last name, the second lacks a folder on the way; both count as
  // missing.
  for (const fs::path& p : {dir.path() / "none", dir.path() / "no-folder" / "none"}) {
    auto got = core::read_bounded_file(p, kLimit);
    ASSERT_FALSE(got.has_value());
    EXPECT_TRUE(got.error().missing) << p;
  }
  write(dir.path() / "file", "x");
  // Here a regular file stands where a folder is needed. The system reports that with a different
  // error (ENOTDIR, not ENOENT), yet it counts as missing too.
  auto through_a_file = core::read_bounded_file(dir.path() / "file" / "x", kLimit);
  ASSERT_FALSE(through_a_file.has_value());
  EXPECT_TRUE(through_a_file.error().missing);
}

// The size is taken when the file is opened; one that grows past the limit
// after that is read no further than one byte past it.
TEST(FileReader, AFileThatGrowsAfterItWasOpenedStopsAtTheLimit) {
  TempDir dir;
  const fs::path path = dir.path() / "growing";
  write(path, std::string(10, 'x'));
  // The descriptor and the size must be taken before the append below, so that the reader is
  // handed a size of 10 that is already out of date.
  const int fd = ::open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  struct stat st {};
  ASSERT_EQ(::fstat(fd, &st), 0);
  // Appending keeps the same file behind the open descriptor, so the reader sees the new bytes
  // through it.
  std::ofstream(path, std::ios::binary | std::ios::app) << std::string(5 * kLimit, 'y');
  auto got = core::read_opened_file(fd, static_cast<std::uint64_t>(st.st_size), kLimit);
  ::close(fd);
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().text, "the file grew over the limit while it was read");
  // The size named is that of the whole grown file, 10 + 5000 = 5010, not the number of bytes read
  // before stopping.
  EXPECT_EQ(got.error().over_limit, 10 + 5 * kLimit);

  // Growing but staying within the limit reads what is there.
  write(path, "abc");
  const int again = ::open(path.c_str(), O_RDONLY);
  std::ofstream(path, std::ios::binary | std::ios::app) << "def";
  // The size passed is 3 although six bytes are there by now: it must not cut the result short.
  auto within = core::read_opened_file(again, 3, kLimit);
  ::close(again);
  EXPECT_EQ(within, std::string("abcdef"));
}

TEST(FileReader, APartIsReadFromAnOffsetAndNeverPastItsMaximum) {
  TempDir dir;
  const fs::path path = dir.path() / "log";
  write(path, "0123456789");
  struct Case {
    std::uint64_t offset;
    std::size_t max;
    std::string bytes;
  };
  // From offset 4 a maximum of 100 gives the six bytes left. An offset at the end (10) or past it
  // (25) is no error and gives empty bytes; in each case the size reported is the whole file's 10.
  const Case cases[] = {{0, 4, "0123"}, {4, 100, "456789"}, {10, 4, ""}, {25, 4, ""}};
  for (const auto& c : cases) {
    auto part = core::read_file_part(path, c.offset, c.max);
    ASSERT_TRUE(part.has_value()) << part.error().text;
    EXPECT_EQ(part->bytes, c.bytes) << c.offset;
    EXPECT_EQ(part->size, 10u);
  }
  // The file the operator chose may be a link; what it names must still be a regular file.
  fs::create_symlink(path, dir.path() / "chosen");
  EXPECT_FALSE(core::read_file_part(dir.path() / "chosen", 0, 4).has_value());
  // The last argument allows the link to be followed; without it the same path was refused just
  // above.
  EXPECT_EQ(core::read_file_part(dir.path() / "chosen", 0, 4, true).value().bytes, "0123");
  fs::create_symlink("/dev/zero", dir.path() / "zero");
  ::mkfifo((dir.path() / "pipe").c_str(), 0600);
  // Following links is allowed here, so "zero" is judged by the device it leads to, and the pipe
  // by itself.
  for (const char* name : {"zero", "pipe"}) {
    auto refused = core::read_file_part(dir.path() / name, 0, 4, true);
    ASSERT_FALSE(refused.has_value()) << name;
    EXPECT_EQ(refused.error().text, "not a regular file");
  }
}

TEST(FileReader, AnOwnFileThatIsRefusedIsNamedInTheLog) {
  TempDir dir;
  ::mkfifo((dir.path() / "config.json").c_str(), 0600);
  write(dir.path() / "big.json", std::string(kLimit + 1, ' '));
  testing::internal::CaptureStderr();
  EXPECT_EQ(core::read_own_file(dir.path() / "config.json", kLimit), std::nullopt);
  EXPECT_EQ(core::read_own_file(dir.path() / "big.json", kLimit), std::nullopt);
  EXPECT_EQ(core::read_own_file(dir.path() / "missing.json", kLimit), std::nullopt);
  // Looked up again, each is not said again.
  EXPECT_EQ(core::read_own_file(dir.path() / "config.json", kLimit), std::nullopt);
  EXPECT_EQ(core::read_own_file(dir.path() / "big.json", kLimit), std::nullopt);
  const std::string log = testing::internal::GetCapturedStderr();
  // The whole log is compared, so it also proves what is not said: nothing for missing.json, and
  // no second line for the repeated lookups.
  EXPECT_EQ(log, "board: ignoring " + (dir.path() / "config.json").string() + ": not a regular file\n" +
                     "board: ignoring " + (dir.path() / "big.json").string() +
                     ": it is 1001 bytes, over its limit of 1000 bytes\n");
}

}  // namespace
}  // namespace board::app
