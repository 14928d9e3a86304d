#pragma once
// Whether a text is an absolute URL, by the outline of the WHATWG URL rules
// (scheme syntax, and a usable host where one is required).
#include <optional>
#include <string>
#include <string_view>

namespace board::app {

// The URL's scheme in lower case, or none when the text is not an absolute URL.
std::optional<std::string> absolute_url_scheme(std::string_view text);

}  // namespace board::app
