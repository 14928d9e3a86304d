/*
 * Gives the system's text for an error number, lower-casing its first letter to fit inside longer
 * messages.
 */
#include <cctype>
#include <cstring>

#include "core/file_writer.hpp"

namespace board::core {

std::string os_error_text(int error) {
  std::string text = std::strerror(error);
  if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
}

}  // namespace board::core
