#pragma once
// File operations on a path that `resolve_path` produced and a scope
// admitted. Each walks from "/" one folder at a time through descriptors
// opened with O_NOFOLLOW, so a link put in the way after the check (a folder
// or the file swapped for a link) fails the call instead of leading anywhere
// else: what is touched is exactly the path that was checked. A final link
// is never followed: writes through it are refused and removal removes it.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/file_reader.hpp"
#include "core/file_writer.hpp"

namespace board::shell {

struct DirEntryInfo {
  std::string name;  // as stored; not necessarily UTF-8
  bool is_directory = false;
  bool is_file = false;
  bool is_symlink = false;
};

// A file as the file system keeps it: every hard link to it shares this.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

// What `path` leads to (links followed); none when it cannot be looked at.
std::optional<FileIdentity> file_identity(const std::filesystem::path& path);

// Sees the opened file before a byte of it is read; a text it returns
// refuses the read with that text.
using OpenedFileCheck = std::function<std::optional<std::string>(const FileIdentity&)>;

using core::FileReadError;

// Reads at most `limit` bytes. The size is taken from the opened descriptor
// before a byte is read, so a larger (or sparse) file costs nothing; a file
// that grows past the limit while it is read is refused, never read past it.
std::expected<std::string, FileReadError> nofollow_read_file(const std::filesystem::path& resolved, std::size_t limit,
                                                             const OpenedFileCheck& check = {});
// Written whole to a new file beside the target and renamed over it (see
// core/file_writer.hpp); a link at the target is refused with kLinkNotFollowed.
std::expected<void, core::FileWriteError> nofollow_write_file(const std::filesystem::path& resolved,
                                                             std::string_view bytes);
// At most `max_entries` entries, in the order the folder gives them.
std::expected<std::vector<DirEntryInfo>, std::string> nofollow_read_dir(const std::filesystem::path& resolved,
                                                                        std::size_t max_entries = SIZE_MAX);
std::expected<void, std::string> nofollow_mkdir(const std::filesystem::path& resolved, bool recursive);
std::expected<void, std::string> nofollow_remove(const std::filesystem::path& resolved, bool recursive);
std::expected<bool, std::string> nofollow_exists(const std::filesystem::path& resolved);

}  // namespace board::shell
