#pragma once
// How wsl.exe output bytes become text (it writes UTF-16LE for its own
// messages and UTF-8 for the programs it runs), whole or as it arrives, and
// how output that is still growing is cut into lines.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace board::wsl {

// UTF-16LE when an even count of bytes (after a leading FF FE) has zero
// bytes at more than a quarter of its odd offsets, else lossy UTF-8.
std::string decode_wsl_output(std::string_view bytes);

// wsl.exe output decoded as it arrives, each byte once. The encoding is
// chosen by decode_wsl_output's rule from the bytes up to the first line feed
// (two at least, at most kDecideBytes; all of a shorter stream), whatever the
// reads were, and then kept; a character split between reads comes out whole.
class OutputDecoder {
 public:
  static constexpr std::size_t kDecideBytes = 4096;
  // The text of the characters these bytes complete.
  std::string add(std::string_view bytes);
  // The rest at the stream's end: an unfinished character is U+FFFD in
  // UTF-8 and dropped in UTF-16LE, as decode_wsl_output does.
  std::string finish();

 private:
  enum class Encoding { undecided, utf16le, utf8 };
  std::string decode_held(bool at_end);
  Encoding encoding_ = Encoding::undecided;
  std::string held_;  // bytes not decoded yet
};

// Output cut into lines as it arrives: each line once, after its line feed (a
// carriage return before it dropped); the piece after the last line feed is a
// line at the end when it holds something.
class OutputLines {
 public:
  std::vector<std::string> add(std::string_view bytes);
  std::vector<std::string> finish();

 private:
  std::vector<std::string> take(std::string text);
  OutputDecoder decoder_;
  std::string pending_;
};

}  // namespace board::wsl
