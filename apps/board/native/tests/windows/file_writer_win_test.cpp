// The one writer on Windows: a new file, a replaced one, a new-only file that
// finds its name taken, and never a temporary file left beside the target.
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "core/file_writer.hpp"
#include "win_test_support.hpp"

using namespace board;
using namespace board::wintest;

namespace {

std::string contents(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::set<std::wstring> names_in(const fs::path& dir) {
  std::set<std::wstring> out;
  for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().wstring());
  return out;
}

}  // namespace

TEST(WindowsFileWriter, WritesWholeFilesBesideTheTargetAndLeavesNoTemporary) {
  TempDir dir(L"board-writer");
  const fs::path target = dir.path() / L"record.json";
  ASSERT_TRUE(core::write_file_atomically(target, "first").has_value());
  EXPECT_EQ(contents(target), "first");
  auto replaced = core::write_file_atomically(target, std::string(3 << 20, 'x'));  // more than one write call
  ASSERT_TRUE(replaced.has_value()) << replaced.error().text;
  EXPECT_EQ(contents(target), std::string(3 << 20, 'x'));

  // New-only (the answers file): a name already there is refused and left as it was.
  auto taken = core::write_file_atomically(target, "y", {.private_to_user = true, .replace = false});
  ASSERT_FALSE(taken.has_value());
  EXPECT_TRUE(taken.error().at_create);
  EXPECT_EQ(contents(target), std::string(3 << 20, 'x'));
  const fs::path answers = dir.path() / L"answers.json";
  ASSERT_TRUE(core::write_file_atomically(answers, "{}", {.private_to_user = true, .replace = false}).has_value());
  EXPECT_EQ(contents(answers), "{}");

  // A folder in the file's place, and a folder that is not there.
  fs::create_directory(dir.path() / L"folder");
  auto folder = core::write_file_atomically(dir.path() / L"folder", "z");
  ASSERT_FALSE(folder.has_value());
  EXPECT_EQ(folder.error().text, "is a directory");
  auto missing = core::write_file_atomically(dir.path() / L"none" / L"f", "z");
  ASSERT_FALSE(missing.has_value());
  EXPECT_TRUE(missing.error().at_create);

  EXPECT_EQ(names_in(dir.path()), (std::set<std::wstring>{L"answers.json", L"folder", L"record.json"}));
}
