#pragma once
// How wsl.exe output bytes become text (it writes UTF-16LE for its own
// messages and UTF-8 for the programs it runs), whole or as it arrives, and
// how output that is still growing is cut into lines.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/input_limits.hpp"

namespace board::wsl {

// UTF-16LE when an even count of bytes (after a leading FF FE) has zero
// bytes at more than a quarter of its odd offsets, else lossy UTF-8.
std::string decode_wsl_output(std::string_view bytes);

// Output that may still grow, decoded as decode_wsl_output would decode it
// whole, except that when it looks like UTF-16LE an odd last byte waits for
// its partner (and is dropped at the end).
std::string decode_partial_output(std::string_view bytes);

// wsl.exe output cut into lines as it arrives: each line once, after its line
// feed (a carriage return before it dropped); the piece after the last line
// feed is a line at the end when it holds something. A line over `line_limit`
// bytes is cut there and marked (cut_log_line).
//
// The encoding follows decode_partial_output's rule over all the output so
// far (the zero bytes are counted as they arrive), so a first line of
// Cyrillic or CJK in UTF-16LE, with few zero bytes, does not decide the rest.
// When the rule's answer changes, the output is decoded again from its start
// and every line comes again from the first; to keep the work linear, that
// happens only once the output has doubled since the last choice, and always
// at the end, so the last lines are those of decode_partial_output of it all.
class OutputLines {
 public:
  explicit OutputLines(std::size_t line_limit = core::limits::kSetupLine) : line_limit_(line_limit) {}
  std::vector<std::string> add(std::string_view bytes);
  std::vector<std::string> finish();
  // Whether the last add or finish began the lines again from the first.
  bool restarted() const { return restarted_; }

 private:
  enum class Encoding { undecided, utf16le, utf8 };
  std::vector<std::string> step(bool at_end);
  void take(std::string_view text, std::vector<std::string>& lines);
  std::string line_out();

  std::size_t line_limit_;
  std::string bytes_;        // everything so far
  std::size_t body_ = 0;     // where the text begins: after a leading FF FE
  std::size_t counted_ = 0;  // bytes whose zeros are counted
  std::size_t zeros_ = 0;    // zero bytes at the body's odd offsets
  Encoding encoding_ = Encoding::undecided;
  std::size_t chosen_at_ = 0;  // the body's size at the last choice
  std::size_t decoded_ = 0;    // bytes decoded in the current encoding
  std::string pending_;        // the unfinished line, at most the limit and a byte
  bool cut_ = false;           // pending_ lost bytes past the limit
  bool restarted_ = false;
};

}  // namespace board::wsl
