#include "process/program.hpp"

namespace board::process {

std::string exit_code_text(const Exit& end, std::string_view no_code) {
  return end.code ? std::to_string(*end.code) : std::string(no_code);
}

}  // namespace board::process
