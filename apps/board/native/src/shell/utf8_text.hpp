#pragma once
// Text that must reach the page as UTF-8 (file names, program output, error
// texts): every ill-formed sequence becomes U+FFFD.
#include <string>
#include <string_view>

namespace board::shell {

std::string valid_utf8_text(std::string_view bytes);

}  // namespace board::shell
