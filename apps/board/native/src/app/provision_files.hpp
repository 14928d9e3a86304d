#pragma once
// The answers file's platform side: created new, for the current user only.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace board::lib {

struct PrivateFileFailure {
  enum Stage { create, write } stage;
  std::string text;  // the system's description
};

// Creates `path` (failing when anything of that name exists) readable and
// writable by the current user only, and writes `bytes`. A failed write
// removes the file (with `remove`) before it is closed.
std::expected<void, PrivateFileFailure> write_private_file(const std::filesystem::path& path, std::string_view bytes,
                                                           void (*remove)(const std::filesystem::path&));

// The error says the file or its folder is not there.
bool is_missing_file_error(const std::error_code& ec);

}  // namespace board::lib
