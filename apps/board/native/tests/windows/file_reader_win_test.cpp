// The bounded reader on Windows: plain files within the limit, everything else
// refused before a byte is read, and parts of a log another program writes.
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>

#include "core/file_reader.hpp"
#include "win_test_support.hpp"

using namespace board;
using namespace board::wintest;

namespace {

// The temporary stream closes at the end of the statement, so the bytes are on file before the
// reader opens it. Binary mode keeps "\n" one byte, and the sizes exact.
void write(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

}  // namespace

TEST(WindowsFileReader, ReadsPlainFilesWithinTheLimitAndRefusesTheRest) {
  TempDir dir(L"board-reader");
  write(dir.path() / L"small.json", "{}\n");
  // The limit is inclusive: 100 bytes pass a limit of 100, and 101 are refused.
  write(dir.path() / L"at.json", std::string(100, 'x'));
  write(dir.path() / L"over.json", std::string(101, 'x'));
  fs::create_directory(dir.path() / L"folder");
  EXPECT_EQ(core::read_bounded_file(dir.path() / L"small.json", 100), std::string("{}\n"));
  EXPECT_EQ(core::read_bounded_file(dir.path() / L"at.json", 100), std::string(100, 'x'));

  auto over = core::read_bounded_file(dir.path() / L"over.json", 100);
  ASSERT_FALSE(over.has_value());
  EXPECT_EQ(over.error().over_limit, 101u);
  auto missing = core::read_bounded_file(dir.path() / L"none.json", 100);
  ASSERT_FALSE(missing.has_value());
  EXPECT_TRUE(missing.error().missing);
  auto folder = core::read_bounded_file(dir.path() / L"folder", 100);
  ASSERT_FALSE(folder.has_value());
  // The folder exists, so its refusal must differ from that of an absent file.
  EXPECT_FALSE(folder.error().missing);
}

// A pipe where a file should be is refused at once, never waited on.
TEST(WindowsFileReader, APipeIsNotAFile) {
  // The process id keeps test runs at the same time from sharing a pipe name.
  const std::wstring name = L"\\\\.\\pipe\\board-reader-test-" + std::to_wstring(::GetCurrentProcessId());
  HANDLE pipe = ::CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, 1, 4096, 4096, 0, nullptr);
  ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
  // Nothing is ever written to the pipe, so a reader that waited for data would hang here. The
  // handle is closed before the assertions, as a failed ASSERT returns early.
  auto read = core::read_bounded_file(fs::path(name), 100);
  ::CloseHandle(pipe);
  ASSERT_FALSE(read.has_value());
  EXPECT_EQ(read.error().text, "not a regular file");
}

TEST(WindowsFileReader, APartFromAnOffsetWhileTheWriterKeepsTheFileOpen) {
  TempDir dir(L"board-reader-log");
  const fs::path log = dir.path() / L"wsl-install.log";
  // The writer stays open throughout, so the reader has to open the file in a way that allows
  // another handle with write access. Each flush moves the bytes out of the stream's buffer, where
  // the reader could not see them.
  std::ofstream writer(log, std::ios::binary);
  writer << "0123456789" << std::flush;
  // Offset 4, at most 3 bytes: "456". The size is that of the whole file, not of the part.
  auto part = core::read_file_part(log, 4, 3);
  ASSERT_TRUE(part.has_value()) << part.error().text;
  EXPECT_EQ(part->bytes, "456");
  EXPECT_EQ(part->size, 10u);
  writer << "abc" << std::flush;
  // Starting at the earlier size, 10, gives just what was added; asking for 100 bytes when 3
  // remain is no error.
  EXPECT_EQ(core::read_file_part(log, 10, 100).value().bytes, "abc");
}
