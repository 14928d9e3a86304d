#pragma once
// The one reader of the files the board finds on disk for itself (the home's
// config.json, its records and stamps, desktop entries, logs other programs
// write) and of the files the page asks for. A final link is never followed,
// only a regular file is read, it is opened without waiting (a named pipe or a
// device never holds the caller), its size is taken from the opened file
// before a byte is read, and no more than the limit is ever read.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace board::core {

// Why a symbolic link was refused, reading or writing.
inline constexpr const char* kLinkNotFollowed = "a symbolic link, which is not followed";

// Why a file was not read: the operating system's text or the reader's, or,
// for a file over the limit, the size it has (or reached while it was read).
struct FileReadError {
  std::string text;
  std::optional<std::uint64_t> over_limit;
  bool missing = false;  // no such file, or a folder on the way is missing
};

// The whole file when it holds at most `limit` bytes; a larger (or sparse)
// one costs nothing, and one that grows past the limit while it is read is
// refused, never read past it.
std::expected<std::string, FileReadError> read_bounded_file(const std::filesystem::path& path, std::size_t limit);

// Part of a regular file: at most `max_bytes` from `offset` on, with the size
// the file had when it was opened. `follow_link` reads what a final link
// names (the file the operator chose), still only a regular file.
struct FilePart {
  std::string bytes;
  std::uint64_t size = 0;
};
std::expected<FilePart, FileReadError> read_file_part(const std::filesystem::path& path, std::uint64_t offset,
                                                      std::size_t max_bytes, bool follow_link = false);

// Why a file was refused: "not a regular file", "it is 1.5 MiB, over its
// limit of 1 MiB"; and the same after the file's name, as the log says it.
std::string file_refusal_reason(const FileReadError& error, std::size_t limit);
std::string file_refusal_text(const std::filesystem::path& path, const FileReadError& error, std::size_t limit);

// read_bounded_file of a text: one that holds a NUL byte is refused.
std::expected<std::string, FileReadError> read_bounded_text(const std::filesystem::path& path, std::size_t limit);

// read_bounded_text of a file the board reads for itself: a missing file
// gives none quietly; a refused or unreadable one gives none with a line in
// the log that names it and why (say_ignoring_once).
std::optional<std::string> read_own_file(const std::filesystem::path& path, std::size_t limit);

// "board: ignoring <path>: <why>" on stderr, the first time only for each
// path: a file looked up again and again is said once per start.
void say_ignoring_once(const std::filesystem::path& path, std::string_view why);

#if !defined(_WIN32)
// The reading itself, on a descriptor already opened (non-blocking) and seen
// by fstat as a regular file of `size` bytes.
std::expected<std::string, FileReadError> read_opened_file(int fd, std::uint64_t size, std::size_t limit);
#endif

}  // namespace board::core
