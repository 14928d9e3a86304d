/*
 * Builds one command line string in which the program goes through the same quoting as the
 * arguments, so both parse back by one rule.
 */
#include "process/windows_command_line.hpp"

namespace board::process {

std::string quote_windows_arg(std::string_view arg) {
  const bool quote = arg.empty() || arg.find_first_of(" \t") != std::string_view::npos;
  std::string out;
  if (quote) out.push_back('"');
  std::size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
    } else {
      // The run is already in the output, so adding its length plus one doubles it and escapes the
      // quote: one backslash before a quote becomes three.
      if (c == '"') out.append(backslashes + 1, '\\');
      backslashes = 0;
    }
    out.push_back(c);
  }
  if (quote) {
    out.append(backslashes, '\\');
    out.push_back('"');
  }
  return out;
}

std::string windows_command_line(std::string_view program, const std::vector<std::string>& args) {
  std::string line = quote_windows_arg(program);
  for (const auto& a : args) {
    line.push_back(' ');
    line += quote_windows_arg(a);
  }
  return line;
}

}  // namespace board::process
