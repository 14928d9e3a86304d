/*
 * Counts an absent entry, or a parent that is no directory, as missing.
 */
#ifndef _WIN32
#include "app/provision_files.hpp"

namespace board::app {

bool is_missing_file_error(const std::error_code& ec) {
  return ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory;
}

}  // namespace board::app
#endif
