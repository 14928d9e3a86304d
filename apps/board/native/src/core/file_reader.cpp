#include <cstdio>

#include "core/file_reader.hpp"
#include "core/input_limits.hpp"
#include "core/path_text.hpp"

namespace board::core {

std::string file_refusal_reason(const FileReadError& error, std::size_t limit) {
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

std::optional<std::string> read_own_file(const std::filesystem::path& path, std::size_t limit) {
  auto text = read_bounded_text(path, limit);
  if (text) return std::move(*text);
  if (!text.error().missing)
    std::fprintf(stderr, "board: ignoring %s\n", file_refusal_text(path, text.error(), limit).c_str());
  return std::nullopt;
}

}  // namespace board::core
