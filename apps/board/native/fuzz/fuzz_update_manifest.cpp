// The update manifest as any server could send it.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "shell/updater/manifest.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto manifest = board::shell::updater::parse_manifest(text, "linux-x86_64");
  if (manifest && manifest->version.empty()) std::abort();
  return 0;
}
