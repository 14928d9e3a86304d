/*
 * Checks that the content security policy built from an asset table lets workers load only from
 * the app itself, and scripts only from there or by a listed hash.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>

#include "shell/app_context.hpp"
#include "shell/asset_table.hpp"

using namespace board::core;
using namespace board::shell;

namespace {

// Returns the text from the name up to the next semicolon, or to the end for the last directive.
// The added space keeps "script-src" from matching "script-src-elem". An absent directive gives an
// empty string, which fails the exact comparisons below.
std::string directive(const std::string& policy, std::string_view name) {
  const auto at = policy.find(std::string(name) + " ");
  if (at == std::string::npos) return {};
  const auto end = policy.find(';', at);
  return policy.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

TEST(ContentSecurityPolicy, WorkersAndScriptsComeOnlyFromTheAppsOwnFiles) {
  const std::array<std::string_view, 1> hashes{"'sha256-abc='"};
  const AssetTable table{{}, hashes, {}};
  const auto policy = content_security_policy(table, {"http://127.0.0.1:4100"});
  // The graph's layout worker is a file of the table: 'self' covers it.
  EXPECT_EQ(directive(policy, "worker-src"), "worker-src 'self'");
  EXPECT_EQ(directive(policy, "script-src"), "script-src 'self' 'sha256-abc='");
  for (std::string_view loose : {"blob:", "'unsafe-inline'", "'unsafe-eval'", "data:"}) {
    EXPECT_EQ(directive(policy, "worker-src").find(loose), std::string::npos) << loose;
    EXPECT_EQ(directive(policy, "script-src").find(loose), std::string::npos) << loose;
  }
}

}  // namespace
