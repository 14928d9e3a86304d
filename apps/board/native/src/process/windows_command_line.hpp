#pragma once
// The Windows command line that hands each argument to the program as one
// argument, by the quoting rules programs parse it back with.
#include <string>
#include <string_view>
#include <vector>

namespace board::process {

// One argument: enclosed in double quotes when empty or holding a space or a
// tab; a double quote inside gets a backslash, and the backslashes right
// before a double quote or the closing quote are doubled.
std::string quote_windows_arg(std::string_view arg);

// The program (quoted the same way) and the arguments, joined by blanks.
std::string windows_command_line(std::string_view program, const std::vector<std::string>& args);

}  // namespace board::process
