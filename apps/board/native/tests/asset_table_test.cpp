/*
 * Tests the asset store from a small table up to the embedded one. The SmallTable fixture
 * compresses four tiny bodies and builds a table from them, so lookups by path go through real
 * decompression without the web build. The free-standing tests cover compression round trips, the
 * hash text and content types. The last test unpacks the embedded entries and hashes the scripts
 * again to compare them with the stored hashes.
 */
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "shell/asset_pack.hpp"
#include "shell/asset_table.hpp"

using namespace board::shell;

namespace {

struct Packed {
  std::string key, blob;
  std::size_t raw;
};

// A table over real compressed blobs, kept alive by the fixture.
class SmallTable : public ::testing::Test {
 protected:
  void SetUp() override {
    // The /index.html entry must stay last: NoBootPageMeansNotFound drops it by popping the last
    // entry.
    for (auto [key, body] : std::vector<std::pair<std::string, std::string>>{
             {"/assets/app-1.js", "console.log(1)"},
             {"/docs.html", "<p>docs</p>"},
             {"/guide/index.html", "<p>guide</p>"},
             {"/index.html", "<p>boot</p>"},
         })
      packed.push_back({key, *brotli_compress(body), body.size()});
    // Entries are made once packed has stopped growing, so no later push_back can move the strings
    // they are built from.
    for (const auto& p : packed) entries.push_back({p.key, p.blob, p.raw});
    table = AssetTable{entries, {}, {}};
  }
  // Folds the key found, the body or the error into one string, so a single comparison shows both
  // which entry was chosen and that it decompressed.
  std::string served(std::string_view path) {
    auto asset = serve_asset(table, path);
    return asset ? asset->key + "=" + asset->body : "error: " + asset.error();
  }
  std::vector<Packed> packed;
  std::vector<AssetEntry> entries;
  AssetTable table;
};

}  // namespace

TEST_F(SmallTable, LookupOrderAndFallbacks) {
  const std::pair<const char*, const char*> cases[] = {
      {"/assets/app-1.js", "/assets/app-1.js=console.log(1)"},
      {"/docs", "/docs.html=<p>docs</p>"},             // path + ".html"
      {"/guide", "/guide/index.html=<p>guide</p>"},    // path + "/index.html"
      {"/guide/", "/guide/index.html=<p>guide</p>"},
      {"/", "/index.html=<p>boot</p>"},                // fallback
      {"/dispatch", "/index.html=<p>boot</p>"},
      {"/assets/missing.js", "/index.html=<p>boot</p>"},
  };
  for (auto [path, expected] : cases) EXPECT_EQ(served(path), expected) << path;
}

TEST_F(SmallTable, NoBootPageMeansNotFound) {
  entries.pop_back();  // drop /index.html
  // The table is built again because the one from SetUp was made while the entry was still there.
  table = AssetTable{entries, {}, {}};
  EXPECT_EQ(served("/nothing"), "error: asset not found: /nothing");
}

TEST(AssetPack, CompressionRoundTripsArbitraryBytes) {
  std::string bytes;
  // 7919 % 256 is 239, an odd step, so the bytes run through all 256 values before they repeat.
  for (int i = 0; i < 70000; ++i) bytes.push_back(static_cast<char>((i * 7919) % 256));
  for (const std::string& input : {std::string(), std::string("x"), bytes}) {
    auto packed = brotli_compress(input);
    ASSERT_TRUE(packed);
    auto back = brotli_decompress(*packed, input.size());
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, input);
  }
  EXPECT_FALSE(brotli_decompress("not brotli at all", 10));
}

TEST(AssetPack, HashIsTheCspSourceExpression) {
  // SHA-256 of "abc", Base64.
  EXPECT_EQ(csp_sha256("abc"), "'sha256-ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0='");
  // The length is fixed whatever the input: 8 characters for the opening quote and sha256-, 44 for
  // 32 bytes in Base64, and 1 for the closing quote.
  EXPECT_EQ(csp_sha256("").size(), 53u);
}

TEST(ContentTypes, ByKind) {
  EXPECT_EQ(content_type_for("/index.html"), "text/html; charset=utf-8");
  EXPECT_EQ(content_type_for("/assets/index-abc.js"), "text/javascript; charset=utf-8");
  EXPECT_EQ(content_type_for("/assets/index-abc.css"), "text/css; charset=utf-8");
  EXPECT_EQ(content_type_for("/assets/jetbrains-mono-400.woff2"), "font/woff2");
  EXPECT_EQ(content_type_for("/assets/blob.bin"), "application/octet-stream");
}

// The table generated from the web build: one well-formed hash per script,
// none for pages, style sheets or fonts, and every entry decompresses whole.
TEST(EmbeddedAssets, OneHashPerScriptAndEntriesDecompress) {
  const AssetTable& table = embedded_assets();
  ASSERT_NE(table.find("/index.html"), nullptr);
  std::set<std::string> expected_hashes;
  for (const auto& e : table.entries) {
    ASSERT_TRUE(e.key == "/index.html" || e.key.starts_with("/assets/")) << e.key;
    auto raw = brotli_decompress(e.brotli, e.raw_size);
    ASSERT_TRUE(raw) << e.key;
    EXPECT_EQ(raw->size(), e.raw_size) << e.key;
    if (is_script_key(e.key)) expected_hashes.insert(csp_sha256(*raw));
  }
  const std::regex form("'sha256-[A-Za-z0-9+/]{43}='");
  std::set<std::string> hashes;
  for (auto h : table.script_hashes) {
    EXPECT_EQ(h.size(), 53u);
    EXPECT_TRUE(std::regex_match(std::string(h), form)) << h;
    hashes.insert(std::string(h));
  }
  EXPECT_EQ(hashes, expected_hashes);
  // The sets above hide duplicates, so the sizes are compared too: a hash listed twice in the
  // table fails here.
  EXPECT_EQ(table.script_hashes.size(), expected_hashes.size());
  EXPECT_TRUE(table.page_hashes.empty());
  EXPECT_LT(table.compressed_bytes(), table.raw_bytes());
}
