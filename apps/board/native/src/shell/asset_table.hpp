#pragma once
// The web interface's files, built into the executable Brotli-compressed.
#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace board::shell {

struct AssetEntry {
  std::string_view key;      // "/index.html" or "/assets/<name>"
  std::string_view brotli;   // the whole file, Brotli-compressed
  std::size_t raw_size;      // bytes once decompressed
};

struct PageHashes {
  std::string_view page;
  std::span<const std::string_view> hashes;
};

struct AssetTable {
  std::span<const AssetEntry> entries;          // sorted by key
  std::span<const std::string_view> script_hashes;  // "'sha256-<Base64>'", one per script
  std::span<const PageHashes> page_hashes;      // per-page extras (empty)

  // Exact-key lookup.
  const AssetEntry* find(std::string_view key) const;
  // The serving order: path, path + ".html", path + "/index.html", "index.html".
  const AssetEntry* resolve(std::string_view path) const;
  std::size_t compressed_bytes() const;
  std::size_t raw_bytes() const;
};

struct ServedAsset {
  std::string key;
  std::string content_type;
  std::string body;
};

std::expected<std::string, std::string> brotli_decompress(std::string_view compressed, std::size_t raw_size_hint);
std::string content_type_for(std::string_view key);
bool is_script_key(std::string_view key);

// Looks the path up, decompresses the hit and names its content type.
std::expected<ServedAsset, std::string> serve_asset(const AssetTable& table, std::string_view path);

// The table built from the web build (generated at build time).
const AssetTable& embedded_assets();

}  // namespace board::shell
