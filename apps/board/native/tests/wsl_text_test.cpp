// Decoding of wsl.exe output, whole and as it arrives, its lines, and the
// small rules every WSL run relies on.
#include <gtest/gtest.h>

#include "process/windows_command_line.hpp"
#include "wsl/wsl_run.hpp"
#include "core/text.hpp"
#include "wsl/operator_log.hpp"
#include "wsl/output_decoding.hpp"

using namespace board::core;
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

namespace {

// Output fed in pieces, cut at every place (inside a character too), and one
// byte at a time.
std::vector<std::vector<std::string>> decoder_splits(const std::string& whole) {
  std::vector<std::vector<std::string>> out;
  for (std::size_t at = 0; at <= whole.size(); ++at) out.push_back({whole.substr(0, at), whole.substr(at)});
  std::vector<std::string> bytes;
  for (char c : whole) bytes.emplace_back(1, c);
  out.push_back(bytes);
  return out;
}

std::string utf16le_bytes(std::u16string_view text) {
  std::string out;
  for (char16_t c : text) out += {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
  return out;
}

}  // namespace

namespace {

// Lines as the log shows them in the end: those after the last new start.
std::vector<std::string> fed_lines(const std::vector<std::string>& pieces, std::size_t limit = board::core::limits::kSetupLine) {
  OutputLines lines(limit);
  std::vector<std::string> got;
  const auto take = [&](std::vector<std::string> now) {
    if (lines.restarted()) got.clear();
    got.insert(got.end(), now.begin(), now.end());
  };
  for (const auto& piece : pieces) take(lines.add(piece));
  take(lines.finish());
  return got;
}

// A Cyrillic first line written as UTF-16LE has almost no zero bytes; the
// English lines after it make the whole UTF-16LE.
const std::string kCyrillicFirst =
    utf16le_bytes(u"\u0423\u0441\u0442\u0430\u043D\u043E\u0432\u043A\u0430\r\nInstalling: Windows Subsystem for Linux\r\n");

}  // namespace

TEST(WslDecode, PartialOutputHoldsAnOddByteOfUtf16Back) {
  struct Case {
    std::string bytes, text, why;
  };
  const Case cases[] = {
      {"h\0i\0!"s, "hi", "an odd last byte of UTF-16LE waits (decode_wsl_output reads it as UTF-8)"},
      {"\xFF\xFEh\0i"s, "h", "after the mark too"},
      {"h\0i\0"s, "hi", "even: as decode_wsl_output"},
      {"hi!", "hi!", "UTF-8 whatever its length"},
      {"a\0bcdefgh"s, "a\0bcdefgh"s, "too few zeros"},
      {"\xFF", "\xEF\xBF\xBD", "one byte"},
      {"\xFF\xFE\xFF\xFEh\0i\0!"s, "\xEF\xBB\xBFhi", "only the first mark is taken off; a second is text"},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_partial_output(c.bytes), c.text) << c.why;
}

// However the reads cut it (inside a character too), the lines in the end
// are those of all the output decoded by the partial rule.
TEST(WslLines, TheLastLinesAreThoseOfAllTheOutput) {
  const std::string cases[] = {
      "\xFF\xFE"s + utf16le_bytes(u"Installing: Windows Subsystem for Linux\r\n\u00E9t\u00E9 \U0001F600 done\r\n"),
      utf16le_bytes(u"no mark\n\u4E2D\u6587\nlast"),
      kCyrillicFirst,
      "UTF-8 \xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\nsecond\r\n",
      "cut sequence \xE2\x82\nand a stray \xFF byte\n",
      "h\0i\0!"s,
      "a\nb\n"s + std::string(8, '\0'),  // UTF-8 lines, then the zeros make it all UTF-16LE
      "\xFF\xFE",
      "",
  };
  for (const auto& whole : cases) {
    std::vector<std::string> expected;
    const std::string text = decode_partial_output(whole);
    for (auto line : split_lines(text)) expected.emplace_back(line);
    // The piece after the last line feed is a line when it holds something.
    if (expected.back().empty()) expected.pop_back();
    else if (expected.back().ends_with('\r')) expected.back().pop_back();
    for (const auto& pieces : decoder_splits(whole))
      ASSERT_EQ(fed_lines(pieces), expected) << pieces.size() << " pieces, first " << pieces[0].size();
  }
}

// Each line is out as soon as its line feed arrives; after the decoding
// changes, the lines come again from the first, decoded the new way.
TEST(WslLines, EachLineAsItsLineFeedArrivesAndAgainWhenTheDecodingChanges) {
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"a\r\nb\n", {"a", "b"}},
      {"a\n\nb", {"a", "", "b"}},
      {"a\rb\n", {"a\rb"}},
      {"a\n\r", {"a", ""}},
      {"", {}},
      {"\xFF\xFE"s + utf16le_bytes(u"one\r\ntwo\r\n"), {"one", "two"}},
      {utf16le_bytes(u"\u00E9t\u00E9\n\U0001F600 ok"), {"\xC3\xA9t\xC3\xA9", "\xF0\x9F\x98\x80 ok"}},
      {kCyrillicFirst,
       {"\xD0\xA3\xD1\x81\xD1\x82\xD0\xB0\xD0\xBD\xD0\xBE\xD0\xB2\xD0\xBA\xD0\xB0",
        "Installing: Windows Subsystem for Linux"}},
  };
  for (const auto& c : cases) {
    for (const auto& pieces : decoder_splits(c.bytes))
      ASSERT_EQ(fed_lines(pieces), c.lines) << pieces.size() << " pieces, first " << pieces[0].size();
  }
  OutputLines waiting;
  EXPECT_EQ(waiting.add("done\nhalf"), std::vector<std::string>{"done"}) << "out before the stream ends";
  EXPECT_TRUE(waiting.add(" a line").empty());
  EXPECT_EQ(waiting.finish(), std::vector<std::string>{"half a line"});

  // The Cyrillic line alone looks like UTF-8 and goes out so; the rest makes
  // the output UTF-16LE, and both lines go out again.
  OutputLines wide;
  const std::size_t first_line = kCyrillicFirst.find("\n\0"s) + 2;
  const auto early = wide.add(std::string_view(kCyrillicFirst).substr(0, first_line));
  ASSERT_EQ(early.size(), 1u);
  EXPECT_FALSE(wide.restarted());
  EXPECT_NE(early[0].find('\0'), std::string::npos) << "read as UTF-8, with NULs between the letters";
  const auto again = wide.add(std::string_view(kCyrillicFirst).substr(first_line));
  EXPECT_TRUE(wide.restarted());
  EXPECT_EQ(again, (std::vector<std::string>{"\xD0\xA3\xD1\x81\xD1\x82\xD0\xB0\xD0\xBD\xD0\xBE\xD0\xB2\xD0\xBA\xD0\xB0",
                                              "Installing: Windows Subsystem for Linux"}));
}

// A line over the limit is cut there, never inside a character, and marked;
// one just at it is whole, its CR LF ending included.
TEST(WslLines, AnOverlongLineIsCutAndMarked) {
  const std::string mark(kLineCutMark);
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"abcdefgh\nnext\n", {"abcdefgh", "next"}},
      {"abcdefgh\r\nnext\n", {"abcdefgh", "next"}},
      {"abcdefghi\nnext\n", {"abcdefgh" + mark, "next"}},
      {"abcdefghijklmnopqrstuvwxyz\nnext", {"abcdefgh" + mark, "next"}},
      {"abcdefg\xC3\xA9\n", {"abcdefg" + mark}},
      {"abcdefghij", {"abcdefgh" + mark}},
      {"abcdefgh\rXY", {"abcdefgh" + mark}},  // the carriage return past the limit ends nothing
  };
  for (const auto& c : cases)
    for (const auto& pieces : decoder_splits(c.bytes))
      ASSERT_EQ(fed_lines(pieces, 8), c.lines) << c.bytes << ": " << pieces.size() << " pieces";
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
  for (const auto& c : cases) EXPECT_EQ(board::process::quote_windows_arg(c.arg), c.quoted) << c.arg;
  EXPECT_EQ(board::process::windows_command_line("wsl.exe", {"-d", "Ubuntu", "-e", "sh", "-lc", "echo \"x\""}),
            "wsl.exe -d Ubuntu -e sh -lc \"echo \\\"x\\\"\"");
}
