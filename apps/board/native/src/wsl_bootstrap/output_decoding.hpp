#pragma once
// How wsl.exe output bytes become text (it writes UTF-16LE for its own
// messages and UTF-8 for the programs it runs), and how output that is still
// growing is cut into the lines not yet forwarded.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace board::wsl {

// UTF-16LE when an even count of bytes (after a leading FF FE) has zero
// bytes at more than a quarter of its odd offsets, else lossy UTF-8.
std::string decode_wsl_output(std::string_view bytes);

// The same for output read so far: while it looks like UTF-16LE, an odd last
// byte waits for its partner instead of turning the whole into UTF-8.
std::string decode_partial_output(std::string_view bytes);

struct NewLines {
  std::size_t count = 0;            // lines in the text
  std::vector<std::string> lines;   // those from the first not yet forwarded
};

// Lines cut after each line feed (a CR right before it dropped); a last piece
// without one counts when not empty. When the text has fewer lines than were
// forwarded, all of them come again.
NewLines lines_from(std::size_t forwarded, std::string_view text);

// The same over the lines already ended by a line feed.
NewLines complete_lines_from(std::size_t forwarded, std::string_view text);

}  // namespace board::wsl
