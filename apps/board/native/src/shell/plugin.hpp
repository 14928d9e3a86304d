#pragma once
#include <string_view>
#include <vector>

#include "core/app_handle.hpp"
#include "shell/grants.hpp"
#include "core/ipc.hpp"

namespace board::shell {

// A plug-in answers its own commands. The router has already checked the
// call against the grants; `grants` are the ones that apply (their scope sets
// bound what the command may touch).
class Plugin {
 public:
  virtual ~Plugin() = default;
  virtual std::string_view name() const = 0;
  virtual void handle(std::string_view command, Invocation& call, const std::vector<CommandGrant>& grants,
                      AppHandle& app) = 0;
};

inline std::string not_supported(std::string_view plugin, std::string_view command) {
  return "plugin:" + std::string(plugin) + "|" + std::string(command) + " is not supported on this platform";
}

}  // namespace board::shell
