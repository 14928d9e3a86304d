// The tests build no window: the builder's host is a stub here.
#include "shell/builder.hpp"

namespace board::shell {

std::expected<std::unique_ptr<App>, std::string> build_platform_app(HostParts) {
  return std::unexpected("no window host in the tests");
}

}  // namespace board::shell
