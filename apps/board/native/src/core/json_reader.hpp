#pragma once
// Reads JSON that comes from outside the process (the page, a second launch):
// nesting deeper than a fixed limit is refused before anything is built, and
// members named twice in one object are reported, since the parsed value
// alone would keep only the last of them.
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"

namespace board::core {

inline constexpr int kMaxJsonDepth = 512;

struct ReadJson {
  Json value;
  // For each member given twice: the object keys from the root down to it
  // (array levels leave no key).
  std::vector<std::vector<std::string>> duplicates;
};

// True when no array or object in `text` is nested deeper than `limit`.
// Only brackets outside strings count; the text need not be valid JSON.
bool json_depth_within(std::string_view text, int limit);

std::expected<ReadJson, std::string> read_json(std::string_view text, int max_depth = kMaxJsonDepth);

// Serialises a value for the page; text that is not UTF-8 is repaired with U+FFFD.
std::string json_text(const Json& value);

}  // namespace board::core
