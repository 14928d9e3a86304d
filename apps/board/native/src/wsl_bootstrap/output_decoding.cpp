/*
 * Guesses the encoding of captured bytes from where their zero bytes lie, and cuts decoded text
 * into the lines past a count the caller has already forwarded.
 */
#include "wsl_bootstrap/output_decoding.hpp"

#include "wsl/wsl_text.hpp"

namespace board::wsl {

namespace {

std::string_view without_bom(std::string_view bytes) {
  if (bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE') bytes.remove_prefix(2);
  return bytes;
}

std::size_t odd_offset_zeros(std::string_view body, std::size_t even_length) {
  std::size_t zeros = 0;
  for (std::size_t i = 1; i < even_length; i += 2)
    if (body[i] == '\0') ++zeros;
  return zeros;
}

}  // namespace

std::string decode_wsl_output(std::string_view bytes) {
  const std::string_view body = without_bom(bytes);
  const std::size_t n = body.size();
  // With 8 bytes there are 4 odd offsets: 3 zeros give 6 > 4 and UTF-16LE, while 2 give 4 > 4,
  // which fails, and UTF-8.
  if (n >= 2 && n % 2 == 0 && 2 * odd_offset_zeros(body, n) > n / 2) return utf16le_to_utf8(body);
  return lossy_utf8(body);
}

std::string decode_partial_output(std::string_view bytes) {
  const std::string_view body = without_bom(bytes);
  const std::size_t n = body.size();
  // Clearing the lowest bit rounds down to whole UTF-16 units: 5 bytes read so far give 4.
  const std::size_t m = n & ~std::size_t{1};
  if (n >= 2 && 2 * odd_offset_zeros(body, m) > n / 2) return decode_wsl_output(body.substr(0, m));
  return decode_wsl_output(bytes);
}

NewLines lines_from(std::size_t forwarded, std::string_view text) {
  std::vector<std::string_view> lines = split_lines(text);
  // The piece after the last line feed is a line only when it holds something.
  if (lines.back().empty()) lines.pop_back();
  NewLines out;
  out.count = lines.size();
  const std::size_t start = forwarded <= out.count ? forwarded : 0;
  for (std::size_t i = start; i < lines.size(); ++i) out.lines.emplace_back(lines[i]);
  return out;
}

NewLines complete_lines_from(std::size_t forwarded, std::string_view text) {
  const auto last_lf = text.rfind('\n');
  // Handing the old count back keeps the caller's tally; a count of 0 would make it forward
  // earlier lines again.
  if (last_lf == std::string_view::npos) return {forwarded, {}};
  return lines_from(forwarded, text.substr(0, last_lf + 1));
}

}  // namespace board::wsl
