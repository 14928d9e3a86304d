/*
 * Reads the table of assets built into the program and prints its totals as name and value lines,
 * then the Brotli size of each index script under /assets/.
 */
#include <cstdio>

#include "shell/asset_table.hpp"

int main() {
  const auto& t = board::shell::embedded_assets();
  std::printf("asset_table_files %zu\n", t.entries.size());
  std::printf("asset_table_scripts %zu\n", t.script_hashes.size());
  std::printf("asset_table_compressed_bytes %zu\n", t.compressed_bytes());
  std::printf("asset_table_raw_bytes %zu\n", t.raw_bytes());
  for (const auto& e : t.entries)
    if (e.key.starts_with("/assets/index-") && e.key.ends_with(".js"))
      std::printf("initial_script_brotli_bytes %zu %.*s\n", e.brotli.size(), static_cast<int>(e.key.size()),
                  e.key.data());
}
