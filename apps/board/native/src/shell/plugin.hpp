#pragma once
// A plug-in is a table of its commands, each with how it runs. The router
// has already checked the call against the grants and answers a name the
// table does not hold.
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/ipc.hpp"
#include "core/app_handle.hpp"
#include "shell/grants.hpp"
#include "shell/hand_off.hpp"

namespace board::shell {

// What a command is given: the call, the grants that apply to it (their
// scope sets bound what the command may touch) and the running shell.
struct PluginCall {
  const core::Invocation& call;
  const std::vector<CommandGrant>& grants;
  core::AppHandle& app;
};

enum class Runs {
  inline_,   // answers at once on the delivering thread
  worker,    // answers from a worker: it waits on I/O
  blocking,  // checks its arguments on the delivering thread, then its job runs on the blocking pool
};

struct PluginCommand {
  using Answer = std::function<core::Reply(const PluginCall&)>;
  // An early answer, or the job whose result is the answer; a job that cannot
  // be joined answers its join failure's description.
  using Start = std::function<Prepared(const PluginCall&)>;

  static PluginCommand inline_(std::string_view name, Answer answer) {
    return {name, Runs::inline_, std::move(answer), nullptr};
  }
  static PluginCommand worker(std::string_view name, Answer answer) {
    return {name, Runs::worker, std::move(answer), nullptr};
  }
  static PluginCommand blocking(std::string_view name, Start start) {
    return {name, Runs::blocking, nullptr, std::move(start)};
  }

  std::string_view name;
  Runs runs;
  Answer answer;  // inline and worker commands
  Start start;    // blocking commands
};

class Plugin {
 public:
  virtual ~Plugin() = default;
  virtual std::string_view name() const = 0;
  virtual std::span<const PluginCommand> commands() const = 0;
};

// A plug-in whose table is fixed when it is made.
class TablePlugin final : public Plugin {
 public:
  TablePlugin(std::string name, std::vector<PluginCommand> commands)
      : name_(std::move(name)), commands_(std::move(commands)) {}
  std::string_view name() const override { return name_; }
  std::span<const PluginCommand> commands() const override { return commands_; }

 private:
  std::string name_;
  std::vector<PluginCommand> commands_;
};

inline std::string not_supported(std::string_view plugin, std::string_view command) {
  return "plugin:" + std::string(plugin) + "|" + std::string(command) + " is not supported on this platform";
}

// Runs `command` of `plugin` as its table says, under `grants`; a name the
// table does not hold is answered "not supported". The router's step after
// its grant check, and the seam tests call one plug-in through.
void run_plugin_command(const Plugin& plugin, std::string_view command, core::Invocation call,
                        std::vector<CommandGrant> grants, core::AppHandle& app);

}  // namespace board::shell
