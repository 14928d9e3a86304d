// Process creation and the environment on Windows: the command line a
// CreateProcessW child parses back, and UTF-16 environment reads.
#include <gtest/gtest.h>

#include "core/env.hpp"
#include "win_test_support.hpp"
#include "wsl/wsl_process.hpp"
#include "wsl/wsl_settings.hpp"
#include "wsl/bootstrap_record.hpp"

using namespace board;
using namespace board::wintest;

namespace {

// Two digits make one byte: "c3a9" becomes C3 A9. An odd last digit is dropped, and std::stoi
// throws on text that is not hexadecimal.
std::string unhex(std::string_view hex) {
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  return out;
}

// The arguments the child's C runtime saw.
std::vector<std::string> parsed(const std::string& output) {
  std::vector<std::string> args;
  std::size_t start = 0;
  while (start < output.size()) {
    std::size_t end = output.find('\n', start);
    // A last line without a newline still counts.
    if (end == std::string::npos) end = output.size();
    std::string_view line(output.data() + start, end - start);
    // The child's stdout is in text mode, where the C runtime writes "\n" as "\r\n".
    if (line.ends_with('\r')) line.remove_suffix(1);
    // The prefix keeps empty arguments visible: a bare "arg:" gives "", while a blank line gives
    // nothing.
    if (line.starts_with("arg:")) args.push_back(unhex(line.substr(4)));
    start = end + 1;
  }
  return args;
}

}  // namespace

TEST(WindowsCommandLine, EveryArgumentArrivesAsItWasGiven) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
  };
  // Backslashes are literal on a Windows command line unless they run up to a quote. "C:\Program
  // Files\" needs quotes for its space, so its last backslash must be doubled or it would escape
  // the closing quote. An empty argument has to be written as a pair of quotes, or it vanishes.
  const std::vector<Case> cases = {
      {"plain words", {"setup", "--json"}},
      {"spaces and tabs", {"two words", "tab\there", " leading", "trailing "}},
      {"quotes", {"say \"hi\"", "\"", "\"\"", "a\"b c"}},
      {"backslashes", {"C:\\Program Files\\", "C:\\dir\\", "\\\\server\\share\\", "end\\\\", "a\\\"b", "x \\\\\" y"}},
      {"empty arguments", {"", "between", "", ""}},
      {"non-ASCII", {"caf\xC3\xA9", "\xE2\x9C\x93 done", "\xF0\x9F\x98\x80", "Zo\xC3\xAB\\"}},
      {"script text", {"-lc", "echo \"${ORLIM_HOME:-$HOME/.orlim}\""}},
  };
  const std::string child = utf8((tools_dir() / L"print_args.exe").wstring());
  for (const Case& c : cases) {
    auto run = wsl::capture_process(board::process::Spec{child, c.args});
    ASSERT_TRUE(run.has_value()) << c.name << ": " << run.error().text;
    EXPECT_EQ(parsed(run->out), c.args) << c.name;
    // print_args returns argc - 1, so four empty-or-not arguments give 4, a count that does not
    // depend on parsing the output.
    EXPECT_EQ(run->end.code, static_cast<int>(c.args.size())) << c.name << ": the exit code comes back";
  }
}

TEST(WindowsEnvironment, ReadAsUnicodeEmptyOrUnset) {
  {
    // The last character lies outside the 16-bit range: two UTF-16 units, which must be joined
    // into one four-byte UTF-8 sequence.
    ScopedEnv set(L"BOARD_TEST_VALUE", L"C:\\Users\\Zo\u00eb\\\u2713 \U0001F600");
    EXPECT_EQ(core::env_var("BOARD_TEST_VALUE"), "C:\\Users\\Zo\xC3\xAB\\\xE2\x9C\x93 \xF0\x9F\x98\x80");
    EXPECT_EQ(core::env_non_empty("BOARD_TEST_VALUE"), core::env_var("BOARD_TEST_VALUE"));
  }
  {
    ScopedEnv empty(L"BOARD_TEST_VALUE", L"");
    EXPECT_EQ(core::env_var("BOARD_TEST_VALUE"), "") << "set and empty is not unset";
    // env_non_empty folds empty into unset; env_var keeps them apart.
    EXPECT_EQ(core::env_non_empty("BOARD_TEST_VALUE"), std::nullopt);
  }
  {
    ScopedEnv unset(L"BOARD_TEST_VALUE", std::nullopt);
    EXPECT_EQ(core::env_var("BOARD_TEST_VALUE"), std::nullopt);
  }
  {
    // 0xD800 is the first half of a surrogate pair, and 'b' cannot be the second. The closing 0
    // ends the string for the std::wstring constructor.
    const wchar_t lone[] = {L'a', static_cast<wchar_t>(0xD800), L'b', 0};
    ScopedEnv broken(L"BOARD_TEST_VALUE", std::wstring(lone));
    EXPECT_EQ(core::env_var("BOARD_TEST_VALUE"), std::nullopt) << "not valid Unicode counts as unset";
  }
  {
    // Each of the 5000 characters takes two bytes in UTF-8, hence 10000. A read into a short fixed
    // buffer would fail or cut the value.
    const std::wstring long_value(5000, L'\u00e9');
    ScopedEnv big(L"BOARD_TEST_VALUE", long_value);
    EXPECT_EQ(core::env_var("BOARD_TEST_VALUE")->size(), 10000u);
  }
}

TEST(WindowsEnvironment, TheConfigFolderComesFromAppData) {
  TempDir temp;
  // Characters beyond ASCII in the folder name make any narrowing to a code page along the way
  // show up as a wrong path.
  const std::filesystem::path appdata = temp.path() / L"Zo\u00eb \u2713";
  std::filesystem::create_directories(appdata);
  wsl::ScopedWslSettings scoped(wsl::default_wsl_settings());
  {
    ScopedEnv set(L"APPDATA", appdata.wstring());
    const auto dir = wsl::app_config_dir();
    ASSERT_TRUE(dir.has_value());
    EXPECT_EQ(dir->wstring(), appdata.wstring() + L"\\com.nobex.orlim.board");

    const wsl::BootstrapRecord record{"installing", "Ubuntu", "2026-01-02T03:04:05Z", std::nullopt, true};
    const auto saved = wsl::save_bootstrap_record(record);
    ASSERT_TRUE(saved.has_value()) << saved.error();
    // The path is built by hand and looked up through the wide API. Saving and reading back alone
    // would also succeed if both used the same wrongly encoded folder.
    const std::wstring file = appdata.wstring() + L"\\com.nobex.orlim.board\\wsl-bootstrap.json";
    EXPECT_NE(::GetFileAttributesW(file.c_str()), INVALID_FILE_ATTRIBUTES) << "written under the Unicode folder";
    const auto read = wsl::read_bootstrap_record();
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(wsl::bootstrap_record_text(*read), wsl::bootstrap_record_text(record));
  }
  {
    ScopedEnv empty(L"APPDATA", L"");
    EXPECT_EQ(wsl::app_config_dir(), std::nullopt);
  }
  // Not in a block of its own, so APPDATA stays unset for both checks. The record saved above does
  // not matter: without a config folder there is nowhere to read from.
  ScopedEnv unset(L"APPDATA", std::nullopt);
  EXPECT_EQ(wsl::app_config_dir(), std::nullopt);
  EXPECT_EQ(wsl::read_bootstrap_record(), std::nullopt);
}
