// libarchive is a Linux-only library here: the Windows tests never unpack
// the shipped tool's archive.
#include "app/bundled_cli_archive.hpp"

namespace board::app {

std::expected<void, std::string> extract_cli_archive(const std::filesystem::path&, const std::filesystem::path&) {
  return std::unexpected(std::string("this test build does not unpack archives"));
}

}  // namespace board::app
