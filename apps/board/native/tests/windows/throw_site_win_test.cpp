// The crash record's location in the Windows build: where the exception was
// thrown, read from the executable's line tables.
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "lib/crash_hook.hpp"
#include "shell/fatal.hpp"
#include "shell/throw_site.hpp"

using namespace board;

namespace {

int thrown_at = 0;
int called_at = 0;

[[gnu::noinline]] void throw_here() {
  // clang-format off
  thrown_at = __LINE__; throw std::runtime_error("broken");
  // clang-format on
}

[[gnu::noinline]] int read_past_the_end(const std::vector<int>& v) {
  // clang-format off
  thrown_at = __LINE__; return v.at(v.size());
  // clang-format on
}

bool is_this_file(const std::string& file) {
  return file.ends_with("throw_site_win_test.cpp") && file.find("tests") != std::string::npos;
}

}  // namespace

TEST(WindowsThrowSite, TheCrashRecordNamesTheThrowingLine) {
  shell::FatalHook quiet = shell::set_fatal_hook([](const shell::FatalInfo&) {});
  const auto info = shell::run_catching_fatal([] { throw_here(); });
  shell::set_fatal_hook(quiet);
  ASSERT_TRUE(info.has_value());
  EXPECT_TRUE(is_this_file(info->file)) << info->file;
  EXPECT_EQ(info->line, static_cast<unsigned>(thrown_at));
  EXPECT_EQ(info->message, "broken");
  const auto record = lib::crash_record(*info);
  EXPECT_NE(record.dump().find("throw_site_win_test.cpp:" + std::to_string(thrown_at)), std::string::npos)
      << record.dump();
}

TEST(WindowsThrowSite, ALibraryThrowIsPlacedAtItsCaller) {
  const std::vector<int> v = {1, 2};
  try {
    // clang-format off
    called_at = __LINE__; read_past_the_end(v);
    // clang-format on
    FAIL() << "no throw";
  } catch (...) {
    const auto site = shell::throw_site_of(std::current_exception());
    ASSERT_TRUE(site.has_value());
    EXPECT_TRUE(is_this_file(site->file)) << site->file;
    // The line tables place the inlined bounds check in the header; the
    // first line of ours is its caller's, or, when the check is inlined
    // into it, the call of that caller.
    EXPECT_TRUE(site->line == static_cast<unsigned>(thrown_at) || site->line == static_cast<unsigned>(called_at))
        << site->line;
  }
}

TEST(WindowsThrowSite, OnlyTheLastThrowOfThisThreadIsKnown) {
  std::exception_ptr first;
  try {
    throw_here();
  } catch (...) {
    first = std::current_exception();
  }
  try {
    throw std::logic_error("later");
  } catch (...) {
  }
  EXPECT_EQ(shell::throw_site_of(first), std::nullopt);
  EXPECT_EQ(shell::throw_site_of(nullptr), std::nullopt);
}
