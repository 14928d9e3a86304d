// The shipped tool's archive check on any tar (or compressed tar) bytes: the
// unpacking must never write outside its staging folder.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "lib/bundled_cli_archive.hpp"

namespace fs = std::filesystem;

namespace {

struct Place {
  fs::path root;
  Place() {
    const char* shm = fs::is_directory("/dev/shm") ? "/dev/shm" : nullptr;
    root = fs::path(shm ? shm : fs::temp_directory_path().c_str()) / ("cli-archive-fuzz-" + std::to_string(getpid()));
    fs::create_directories(root / "outside");
  }
  ~Place() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Place place;
  const fs::path archive = place.root / "in.tar";
  const fs::path staging = place.root / "box" / "staging";
  {
    std::ofstream out(archive, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  (void)board::lib::extract_cli_archive(archive, staging);
  std::error_code ec;
  // Whatever the archive held, nothing lands beside the staging folder.
  for (const auto& entry : fs::directory_iterator(place.root / "outside", ec)) (void)entry, std::abort();
  for (const auto& entry : fs::directory_iterator(place.root / "box", ec))
    if (entry.path() != staging) std::abort();
  fs::remove_all(place.root / "box", ec);
  return 0;
}
