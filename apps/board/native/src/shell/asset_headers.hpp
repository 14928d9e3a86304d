#pragma once
// The response headers of an asset served over the app's scheme.
#include <string>
#include <string_view>
#include <vector>

namespace board::shell {

struct HeaderField {
  std::string name;
  std::string value;
  bool operator==(const HeaderField&) const = default;
};

// In the order they are sent: the page's policy, the asset's type, and no
// sniffing of another type.
std::vector<HeaderField> asset_response_headers(std::string_view csp, std::string_view content_type);

}  // namespace board::shell
