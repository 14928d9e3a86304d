#pragma once
// The one writer of the files the board keeps: the bytes go to a new file
// beside the target (same folder, unique name, created exclusively without
// following a link), are written whole and flushed to the disk, and only then
// is that file renamed over the target. A write that fails anywhere removes
// its temporary file and leaves the old file as it was.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/file_reader.hpp"

namespace board::core {

struct FileWriteOptions {
  // A new file readable and writable by the current user alone (mode 0600;
  // on Windows an access list for this user only). Otherwise a new file gets
  // the usual mode, and a file replaced keeps the mode it had.
  bool private_to_user = false;
  // When false, anything already of that name is left alone and the write fails.
  bool replace = true;
};

struct FileWriteError {
  std::string text;  // the cause, in the system's words, lower case: "no space left on device"
  bool at_create = false;  // nothing was written: the file could not be made
};

std::expected<void, FileWriteError> write_file_atomically(const std::filesystem::path& path, std::string_view bytes,
                                                          const FileWriteOptions& options = {});


#if !defined(_WIN32)
// The same inside a folder already opened (an O_PATH descriptor is enough):
// the target is `name` in it, and a link there is refused, never replaced.
std::expected<void, FileWriteError> write_file_atomically_at(int dir_fd, const std::string& name,
                                                             std::string_view bytes,
                                                             const FileWriteOptions& options = {});
#endif

}  // namespace board::core
