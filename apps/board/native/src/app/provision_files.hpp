#pragma once
// The answers file's platform side.
#include <expected>
#include <filesystem>
#include <system_error>

namespace board::app {

// The error says the file or its folder is not there.
bool is_missing_file_error(const std::error_code& ec);

}  // namespace board::app
