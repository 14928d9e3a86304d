// Ending a time-limited program on Windows: its job ends it with what it
// started, so a child holding the pipes does not outlive it.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "process/child.hpp"
#include "win_test_support.hpp"

using namespace board;
using namespace board::wintest;

namespace {

// Reads a stream to its end (or until `until`), giving what came.
std::string read_to_end(process::Child& child, process::Stream stream, std::size_t until_bytes = SIZE_MAX) {
  std::string text;
  char buffer[4096];
  while (text.size() < until_bytes) {
    auto got = child.read(stream, buffer, sizeof buffer);
    if (!got || got->bytes == 0) break;
    text.append(buffer, got->bytes);
  }
  return text;
}

TEST(WindowsProgramEnd, EndsTheProgramAndWhatItStarted) {
  const struct {
    const wchar_t* mode;
    std::string printed;
  } cases[] = {{L"sleep", ""}, {L"half", "{\"jobs\":[{\"id\":"}, {L"child", ""}};
  for (const auto& c : cases) {
    const std::string mode = utf8(c.mode);
    process::Spec spec{utf8((tools_dir() / L"hang.exe").wstring()), {mode}};
    spec.time_limit = process::answer_limit(std::chrono::milliseconds(1));
    auto child = process::start_child(spec);
    ASSERT_TRUE(child) << mode << ": " << child.error();
    std::string before;
    DWORD grandchild = 0;
    if (mode == "half") before = read_to_end(**child, process::Stream::out, c.printed.size());
    if (mode == "child") {
      std::string line = read_to_end(**child, process::Stream::out, 1);
      while (line.find('\n') == std::string::npos) {
        std::string more = read_to_end(**child, process::Stream::out, 1);
        if (more.empty()) break;
        line += more;
      }
      grandchild = static_cast<DWORD>(std::stoul(line));
    }
    EXPECT_EQ(before, c.printed) << mode;
    core::win32::Handle held(grandchild ? ::OpenProcess(SYNCHRONIZE, FALSE, grandchild) : nullptr);
    if (grandchild) {
      ASSERT_TRUE(held) << mode;
    }

    (*child)->kill();
    // Every writer is gone, so the streams end; the child of the program is ended too.
    EXPECT_EQ(read_to_end(**child, process::Stream::out), "") << mode;
    EXPECT_EQ(read_to_end(**child, process::Stream::err), "") << mode;
    auto end = (*child)->wait();
    ASSERT_TRUE(end) << mode << ": " << end.error();
    EXPECT_EQ(end->code, 1) << mode;
    if (held) {
      EXPECT_EQ(::WaitForSingleObject(held.get(), 5000), WAIT_OBJECT_0) << mode;
    }
  }
}

}  // namespace
