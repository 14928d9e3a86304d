/*
 * Adds policy and wording on top of the bounded reader: text with NUL bytes is refused, and
 * refusals become readable reasons. read_own_file ties these together, returning the text or none,
 * and logs a refusal through say_ignoring_once unless the file is simply missing.
 */
#include <cstdio>
#include <mutex>
#include <set>

#include "core/file_reader.hpp"
#include "core/input_limits.hpp"
#include "core/path_text.hpp"

namespace board::core {

std::string file_refusal_reason(const FileReadError& error, std::size_t limit) {
  // An engaged over_limit takes precedence, and the error's own text is then not used.
  if (error.over_limit)
    return "it is " + core::limits::size_text(*error.over_limit) + ", over its limit of " + core::limits::size_text(limit);
  return error.text;
}

std::string file_refusal_text(const std::filesystem::path& path, const FileReadError& error, std::size_t limit) {
  return core::path_text(path) + ": " + file_refusal_reason(error, limit);
}

std::expected<std::string, FileReadError> read_bounded_text(const std::filesystem::path& path, std::size_t limit) {
  auto text = read_bounded_file(path, limit);
  if (text && text->find('\0') != std::string::npos)
    return std::unexpected(FileReadError{"it holds NUL bytes, so it is not text", std::nullopt});
  return text;
}

void say_ignoring_once(const std::filesystem::path& path, std::string_view why) {
  static std::mutex mutex;
  // Paths are compared as written, so two spellings of one file are each reported. A later,
  // different reason for the same path is not logged.
  static std::set<std::filesystem::path> said;
  {
    std::lock_guard lock(mutex);
    if (!said.insert(path).second) return;
  }
  // A string_view need not end in a NUL, so its length is passed along.
  std::fprintf(stderr, "board: ignoring %s: %.*s\n", core::path_text(path).c_str(), static_cast<int>(why.size()),
               why.data());
}

std::optional<std::string> read_own_file(const std::filesystem::path& path, std::size_t limit) {
  auto text = read_bounded_text(path, limit);
  if (text) return std::move(*text);
  if (!text.error().missing) say_ignoring_once(path, file_refusal_reason(text.error(), limit));
  return std::nullopt;
}

}  // namespace board::core
