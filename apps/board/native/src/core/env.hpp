#pragma once
// Environment lookups: a variable counts only when set and valid UTF-8.
#include <optional>
#include <string>
#include <string_view>

namespace board::core {

bool is_valid_utf8(std::string_view s);
// Set and valid UTF-8 (may be empty).
std::optional<std::string> env_var(const char* name);
// Set, valid UTF-8 and not empty.
std::optional<std::string> env_non_empty(const char* name);

}  // namespace board::core
