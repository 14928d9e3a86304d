/*
 * Decides which Windows errors mean missing: in the system category absent files, folders, drives
 * and network places count, elsewhere only the portable no-such-file condition.
 */
#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "app/provision_files.hpp"

namespace board::app {

bool is_missing_file_error(const std::error_code& ec) {
  if (ec.category() != std::system_category()) return ec == std::errc::no_such_file_or_directory;
  switch (ec.value()) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME: return true;
    default: return false;
  }
}

}  // namespace board::app
#endif
