#pragma once
// Text helpers for what wsl.exe and the distribution print: lossy UTF-8 and
// UTF-16LE decoding, and trimming by Unicode's White_Space property.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace board::core {

// UTF-8 with each invalid sequence (its maximal valid prefix) replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);

// Little-endian UTF-16 code units, two bytes each (an odd last byte is
// ignored); surrogate pairs joined, an unpaired surrogate becomes U+FFFD.
std::string utf16le_to_utf8(std::string_view bytes);

bool is_white_space(std::uint32_t code_point);

std::string_view trim(std::string_view text);
std::string_view trim_end(std::string_view text);

// The text up to its first white-space character.
std::string_view first_word(std::string_view text);

// Lines cut at each line feed, a carriage return before it dropped; the
// piece after the last line feed counts too (it may be empty).
std::vector<std::string_view> split_lines(std::string_view text);

// The first line that is not blank, trimmed at both ends; empty when none.
std::string_view first_non_blank_line(std::string_view text);

// `text` in consecutive parts of at most `max_bytes` (at least 4) each, cut
// only between UTF-8 characters; none when the text is empty.
std::vector<std::string_view> utf8_parts(std::string_view text, std::size_t max_bytes);

}  // namespace board::core
