// Decoding of wsl.exe output, the line rule of growing output, and the
// small rules every WSL run relies on.
#include <gtest/gtest.h>

#include "wsl/windows_command_line.hpp"
#include "wsl/wsl_run.hpp"
#include "wsl/wsl_text.hpp"
#include "wsl_bootstrap/output_decoding.hpp"

using namespace board::wsl;
using namespace std::string_literals;

TEST(WslDecode, ChoosesUtf16OrUtf8ByTheZeroBytes) {
  struct Case {
    std::string bytes, text, why;
  };
  const Case cases[] = {
      {"", "", "no bytes"},
      {"\xFF\xFE"s, "", "a mark alone"},
      {"\xFF\xFEh\0i\0"s, "hi", "UTF-16LE after its mark"},
      {"h\0i\0"s, "hi", "UTF-16LE without a mark"},
      {"hi", "hi", "UTF-8"},
      {"A\0"s, "A", "one odd zero of two bytes is over a quarter"},
      {"a\0b\0cdef"s, "a\0b\0cdef"s, "two odd zeros of eight bytes stay UTF-8"},
      {"a\0b\0c\0de"s, "abc\xE6\x95\xA4", "three odd zeros are UTF-16LE (the last unit is U+6564)"},
      {"h\0i\0!"s, "h\0i\0!"s, "an odd count is never UTF-16"},
      {"h\0\0\xD8i\0"s, "h\xEF\xBF\xBDi", "an unpaired surrogate"},
      {"h\0i\0\x3D\xD8\x00\xDE!\0"s, "hi\xF0\x9F\x98\x80!", "a surrogate pair"},
      {"a\xFF" "b", "a\xEF\xBF\xBD" "b", "an invalid UTF-8 byte"},
      {"\xE2\x82" "A", "\xEF\xBF\xBD" "A", "a cut UTF-8 sequence is one replacement"},
      {"\xEF\xBB\xBFhi", "\xEF\xBB\xBFhi", "the UTF-8 mark is not removed"},
      {"\xFE\xFFhi", "\xEF\xBF\xBD\xEF\xBF\xBDhi", "FE FF is no mark"},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_wsl_output(c.bytes), c.text) << c.why;
}

TEST(WslDecode, GrowingUtf16HoldsItsOddByteBack) {
  const std::string whole = "\xFF\xFEh\0i\0!\0\n\0"s;
  // Every prefix with two bytes after the mark decodes as its even part would.
  for (std::size_t n = 4; n <= whole.size(); ++n) {
    const std::string prefix = whole.substr(0, n);
    const std::size_t even = 2 + ((n - 2) & ~std::size_t{1});
    EXPECT_EQ(decode_partial_output(prefix), decode_wsl_output(whole.substr(0, even))) << n << " bytes";
  }
  EXPECT_EQ(decode_partial_output("h\0i\0!"s), "hi") << "the last byte waits";
  EXPECT_EQ(decode_wsl_output("h\0i\0!"s), "h\0i\0!"s) << "while the whole-output rule reads UTF-8";
  EXPECT_EQ(decode_partial_output("abc"), "abc");
  EXPECT_EQ(decode_partial_output("h\0i\0"s), decode_wsl_output("h\0i\0"s));
}

TEST(WslLines, CutsAndSkipsWhatWasForwarded) {
  struct Case {
    std::size_t forwarded;
    std::string text;
    std::size_t count;
    std::vector<std::string> lines, complete;
  };
  const Case cases[] = {
      {0, "a\r\nb\n", 2, {"a", "b"}, {"a", "b"}},
      {0, "a\n\nb", 3, {"a", "", "b"}, {"a", ""}},
      {0, "a\rb\n", 1, {"a\rb"}, {"a\rb"}},
      {0, "", 0, {}, {}},
      {1, "a\nb\nc", 3, {"b", "c"}, {"b"}},
      {0, "a\n\r", 2, {"a", "\r"}, {"a"}},
      {5, "a\nb\n", 2, {"a", "b"}, {"a", "b"}},  // fewer lines than forwarded: all again
      {2, "no line feed", 1, {"no line feed"}, {}},
  };
  for (const auto& c : cases) {
    const NewLines all = lines_from(c.forwarded, c.text);
    EXPECT_EQ(all.count, c.count) << c.text;
    EXPECT_EQ(all.lines, c.lines) << c.text;
    const NewLines done = complete_lines_from(c.forwarded, c.text);
    EXPECT_EQ(done.lines, c.complete) << c.text;
  }
  EXPECT_EQ(complete_lines_from(2, "no line feed").count, 2u) << "without a line feed the count stays";
}

TEST(WslNames, UsableDistroAndUserNames) {
  for (const char* ok : {"Ubuntu-22.04", "a_b", "9x", "root", "Z"}) EXPECT_TRUE(is_usable_distro_name(ok)) << ok;
  for (const char* bad : {"", "-x", ".x", "_x", "a b", "a\tb", "\xC3\xABlla", "a/b", "a'b", "a\"b", "a\\b", "a;b"})
    EXPECT_FALSE(is_usable_distro_name(bad)) << bad;
}

TEST(WslRunArgs, ExecArgsAndFirstPathLine) {
  EXPECT_EQ(wsl_exec_args("Ubuntu", "sh", {"-lc", "echo a b"}),
            (ArgList{"-d", "Ubuntu", "-e", "sh", "-lc", "echo a b"}));
  EXPECT_EQ(first_output_line("\n   \n  /home/me/.orlim  \r\n/other\n"), "/home/me/.orlim");
  EXPECT_EQ(first_output_line("Welcome!\n/home/me/.orlim\n"), std::nullopt);
  EXPECT_EQ(first_output_line(""), std::nullopt);
  EXPECT_EQ(first_output_line("~/.orlim"), std::nullopt);
}

TEST(WslText, TrimsUnicodeWhiteSpace) {
  EXPECT_EQ(trim_end("x \t\v\f\r\n\xC2\x85\xC2\xA0\xE3\x80\x80"), "x");
  EXPECT_EQ(trim("\xE2\x80\x83 x y \xE2\x80\xA8"), "x y");
  EXPECT_EQ(trim_end("x\xE2\x80\x8B"), "x\xE2\x80\x8B") << "a zero-width space is not white space";
  EXPECT_EQ(first_word("Ubuntu\xC2\xA0Running"), "Ubuntu");
}

TEST(WindowsCommandLine, QuotesEachArgumentSoItComesBackWhole) {
  struct Case {
    std::string arg, quoted;
  };
  const Case cases[] = {
      {"", "\"\""},
      {"plain", "plain"},
      {"a b", "\"a b\""},
      {"a\tb", "\"a\tb\""},
      {"a\"b", "a\\\"b"},
      {"a\\b", "a\\b"},
      {"a\\\"b", "a\\\\\\\"b"},
      {"dir with space\\", "\"dir with space\\\\\""},
      {"line\nbreak", "line\nbreak"},
  };
  for (const auto& c : cases) EXPECT_EQ(quote_windows_arg(c.arg), c.quoted) << c.arg;
  EXPECT_EQ(windows_command_line("wsl.exe", {"-d", "Ubuntu", "-e", "sh", "-lc", "echo \"x\""}),
            "wsl.exe -d Ubuntu -e sh -lc \"echo \\\"x\\\"\"");
}
