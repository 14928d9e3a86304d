// The crash record's location in the Windows build: where the exception was
// thrown, read from the executable's line tables and records of inlined calls.
#include <gtest/gtest.h>

#include <stdexcept>

#include "../../tools/crash_sites.hpp"
#include "app/crash_hook.hpp"
#include "core/fatal.hpp"
#include "core/throw_site.hpp"

using namespace board;

namespace {

int thrown_at = 0;

[[gnu::noinline]] void throw_here() {
  // clang-format off
  thrown_at = __LINE__; throw std::runtime_error("broken");
  // clang-format on
}

bool is_this_file(const std::string& file) {
  return file.ends_with("throw_site_win_test.cpp") && file.find("tests") != std::string::npos;
}

}  // namespace

TEST(WindowsThrowSite, TheCrashRecordNamesTheThrowingLine) {
  core::FatalHook quiet = core::set_fatal_hook([](const core::FatalInfo&) {});
  const auto info = core::run_catching_fatal([] { throw_here(); });
  core::set_fatal_hook(quiet);
  ASSERT_TRUE(info.has_value());
  EXPECT_TRUE(is_this_file(info->file)) << info->file;
  EXPECT_EQ(info->line, static_cast<unsigned>(thrown_at));
  EXPECT_EQ(info->message, "broken");
  const auto record = app::crash_record(*info);
  EXPECT_NE(record.dump().find("throw_site_win_test.cpp:" + std::to_string(thrown_at)), std::string::npos)
      << record.dump();
}

// A failure inside library code inlined into a board function (a bounds check,
// a JSON look-up or conversion, an empty optional) is placed at the board's
// line, read from the records of inlined calls: the line tables alone name the
// library header there, and the caller's line one frame up.
TEST(WindowsThrowSite, AnInlinedLibraryFailureIsPlacedAtTheBoardLine) {
  core::FatalHook quiet = core::set_fatal_hook([](const core::FatalInfo&) {});
  for (const auto& site : tools::inlined_library_failures()) {
    SCOPED_TRACE(site.name);
    unsigned line = 0;
    const auto info = core::run_catching_fatal([&] { site.fail(line); });
    ASSERT_TRUE(info.has_value());
    EXPECT_TRUE(info->file.ends_with("/tools/crash_sites.cpp")) << info->file;
    EXPECT_EQ(info->line, line);
    EXPECT_NE(line, 0u);
  }
  core::set_fatal_hook(quiet);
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
  EXPECT_EQ(core::throw_site_of(first), std::nullopt);
  EXPECT_EQ(core::throw_site_of(nullptr), std::nullopt);
}
