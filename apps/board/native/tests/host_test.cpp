// What a window host asks of the shell before it calls its own toolkit.
#include <gtest/gtest.h>

#include "shell/asset_headers.hpp"
#include "shell/asset_table.hpp"
#include "shell/navigation.hpp"

using namespace board::shell;

namespace {

TEST(Navigation, TheViewStaysOnTheAppsOrigin) {
  using enum NavigationKind;
  using enum NavigationVerdict;
  const struct {
    NavigationKind kind;
    const char* target;
    NavigationVerdict verdict;
  } cases[] = {
      {navigation, "orlim-board://localhost/index.html", allow},
      {navigation, "orlim-board://localhost", allow},
      {navigation, "orlim-board://localhost/dispatch?job=1#x", allow},
      {navigation, "orlim-board://localhost.evil/index.html", refuse},
      {navigation, "orlim-board://other/index.html", refuse},
      {navigation, "https://example.com/", refuse},
      {navigation, "http://localhost:1430/", refuse},  // the dev server is an IPC origin, never a place to go
      {navigation, "about:blank", refuse},
      {navigation, "", refuse},
      // A new window is refused even for the app's own pages.
      {new_window, "orlim-board://localhost/index.html", refuse},
      {new_window, "https://example.com/", refuse},
      // A response belongs to a load already decided.
      {response, "https://example.com/", engine_default},
      {response, "", engine_default},
  };
  for (const auto& c : cases)
    EXPECT_EQ(decide_navigation(c.kind, c.target), c.verdict) << static_cast<int>(c.kind) << " " << c.target;
}

// Every asset carries the page's policy and its own type, which the web view
// may not second-guess: a script is never taken for a page, nor a page for a script.
TEST(AssetResponse, EveryAssetCarriesThePolicyAndItsOwnType) {
  const std::string policy = "default-src 'self'; script-src 'self' 'sha256-abc='";
  const std::pair<const char*, const char*> cases[] = {
      {"/index.html", "text/html; charset=utf-8"},
      {"/assets/index-abc.js", "text/javascript; charset=utf-8"},
      {"/assets/index-abc.css", "text/css; charset=utf-8"},
      {"/assets/jetbrains-mono-400.woff2", "font/woff2"},
      {"/assets/blob.bin", "application/octet-stream"},
  };
  for (const auto& [key, type] : cases) {
    const std::vector<HeaderField> expected{
        {"Content-Security-Policy", policy}, {"Content-Type", type}, {"X-Content-Type-Options", "nosniff"}};
    EXPECT_EQ(asset_response_headers(policy, content_type_for(key)), expected) << key;
  }
}

}  // namespace
