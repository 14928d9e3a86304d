/*
 * Serves files out of a sorted, read-only table. A request path is resolved to an entry through a
 * fixed order of exact-key lookups, the entry's Brotli data is unpacked into a new string, and the
 * content type is taken from the key that was hit. Failures come back as error text rather than
 * exceptions.
 */
#include "shell/asset_table.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <memory>

namespace board::shell {

const AssetEntry* AssetTable::find(std::string_view key) const {
  // The binary search relies on the entries being sorted by key in byte order; an unsorted table
  // would miss keys it holds.
  auto it = std::lower_bound(entries.begin(), entries.end(), key,
                             [](const AssetEntry& e, std::string_view k) { return e.key < k; });
  // lower_bound gives the first key not less than the one sought, so equality must still be
  // checked.
  if (it != entries.end() && it->key == key) return &*it;
  return nullptr;
}

const AssetEntry* AssetTable::resolve(std::string_view path) const {
  std::string p(path);
  // Table keys start with a slash, so "assets/a.js" is looked up as "/assets/a.js" and an empty
  // path as "/".
  if (p.empty() || p.front() != '/') p.insert(p.begin(), '/');
  if (const auto* hit = find(p)) return hit;
  if (const auto* hit = find(p + ".html")) return hit;
  std::string dir = p;
  // Dropping the slash keeps the joined key from holding two: "/docs/" gives "/docs/index.html",
  // and "/" gives "/index.html".
  if (!dir.empty() && dir.back() == '/') dir.pop_back();
  if (const auto* hit = find(dir + "/index.html")) return hit;
  // An unknown path gets the start page, so the result is null only when the table has no
  // "/index.html".
  return find("/index.html");
}

std::size_t AssetTable::compressed_bytes() const {
  std::size_t n = 0;
  for (const auto& e : entries) n += e.brotli.size();
  return n;
}

std::size_t AssetTable::raw_bytes() const {
  std::size_t n = 0;
  for (const auto& e : entries) n += e.raw_size;
  return n;
}

std::expected<std::string, std::string> brotli_decompress(std::string_view compressed, std::size_t raw_size_hint) {
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> state(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!state) return std::unexpected("could not create a Brotli decoder");
  std::string out;
  // The hint only saves reallocations; a wrong value does not change the result, as the output
  // grows by what the decoder writes.
  out.reserve(raw_size_hint);
  const auto* next_in = reinterpret_cast<const uint8_t*>(compressed.data());
  size_t avail_in = compressed.size();
  uint8_t buffer[64 * 1024];
  for (;;) {
    uint8_t* next_out = buffer;
    size_t avail_out = sizeof buffer;
    auto result = BrotliDecoderDecompressStream(state.get(), &avail_in, &next_in, &avail_out, &next_out, nullptr);
    // Append before looking at the result, since the call that reports success may also have
    // written the last bytes. A full buffer asks for more output and goes round again.
    out.append(reinterpret_cast<const char*>(buffer), sizeof buffer - avail_out);
    if (result == BROTLI_DECODER_RESULT_SUCCESS) return out;
    if (result == BROTLI_DECODER_RESULT_ERROR)
      return std::unexpected(std::string("corrupt Brotli stream: ") +
                             BrotliDecoderErrorString(BrotliDecoderGetErrorCode(state.get())));
    // The whole input was given at the start, so a decoder asking for more means the data stops
    // early.
    if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT) return std::unexpected("truncated Brotli stream");
  }
}

static bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

bool is_script_key(std::string_view key) { return ends_with(key, ".js") || ends_with(key, ".mjs"); }

std::string content_type_for(std::string_view key) {
  struct Kind {
    std::string_view suffix, type;
  };
  static constexpr Kind kinds[] = {
      {".html", "text/html; charset=utf-8"},  {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"}, {".css", "text/css; charset=utf-8"},
      {".woff2", "font/woff2"},               {".woff", "font/woff"},
      {".json", "application/json"},          {".svg", "image/svg+xml"},
      {".png", "image/png"},                  {".ico", "image/x-icon"},
      {".wasm", "application/wasm"},          {".txt", "text/plain; charset=utf-8"},
  };
  // The dot is part of the suffix, so "/a.mjs" does not match ".js" and the order of the table
  // does not matter.
  for (const auto& k : kinds)
    if (ends_with(key, k.suffix)) return std::string(k.type);
  return "application/octet-stream";
}

std::expected<ServedAsset, std::string> serve_asset(const AssetTable& table, std::string_view path) {
  const auto* hit = table.resolve(path);
  if (!hit) return std::unexpected("asset not found: " + std::string(path));
  auto body = brotli_decompress(hit->brotli, hit->raw_size);
  if (!body) return std::unexpected(body.error());
  // The type follows the key served, not the path asked for: an unknown "/x.png" that falls back
  // to "/index.html" is sent as HTML.
  return ServedAsset{std::string(hit->key), content_type_for(hit->key), std::move(*body)};
}

}  // namespace board::shell
