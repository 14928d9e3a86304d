// Asset lookup by the page's request path over a small table, and Brotli
// decompression of any bytes with any size hint.
#include <brotli/encode.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "shell/asset_table.hpp"

namespace {

std::string compress(std::string_view raw) {
  std::string out(BrotliEncoderMaxCompressedSize(raw.size()), '\0');
  std::size_t n = out.size();
  BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, raw.size(),
                        reinterpret_cast<const std::uint8_t*>(raw.data()), &n, reinterpret_cast<std::uint8_t*>(out.data()));
  out.resize(n);
  return out;
}

struct Table {
  std::vector<std::string> keys = {"/assets/index-abc.js", "/assets/index-abc.css", "/docs.html", "/docs/index.html",
                                   "/index.html"};
  std::vector<std::string> bodies;
  std::vector<board::shell::AssetEntry> entries;
  board::shell::AssetTable table;
  Table() {
    for (const auto& k : keys) bodies.push_back(compress("body of " + k));
    for (std::size_t i = 0; i < keys.size(); ++i) entries.push_back({keys[i], bodies[i], ("body of " + keys[i]).size()});
    table.entries = entries;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace board::shell;
  static const Table t;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (const auto* hit = t.table.resolve(input)) {
    bool known = false;
    for (const auto& e : t.entries) known = known || &e == hit;
    if (!known) std::abort();
  }
  (void)content_type_for(input);
  (void)is_script_key(input);
  // Decoding sets up a large window each time: one input in eight, marked by
  // its first byte, keeps the lookup itself fast.
  if (size > 0 && data[0] < 32) {
    if (auto served = serve_asset(t.table, input); served && !served->body.starts_with("body of ")) std::abort();
    (void)brotli_decompress(input.substr(1), data[0] * 512u);
  }
  return 0;
}
