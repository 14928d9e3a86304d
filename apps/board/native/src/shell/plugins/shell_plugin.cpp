#include <atomic>
#include <optional>

#include "core/command_args.hpp"
#include "shell/fs_scope.hpp"
#include "shell/host_switches.hpp"
#include "shell/plugins/plugins.hpp"
#include "process/runner.hpp"
#include "shell/program_forms.hpp"
#include "shell/program_scope.hpp"

namespace board::shell {

namespace {

// The page's program, its arguments, environment and working folder, read
// through the one decoder and checked against the allow-list and the
// program's own argument forms.
std::expected<process::Spec, std::string> spec_from(const core::CommandArgs& args, std::span<const ProgramScopeSet> sets,
                                                  const ProgramContext& context) {
  auto name = args.string("program");
  if (!name) return std::unexpected(name.error());
  auto program_args = args.optional_string_list("args");
  if (!program_args) return std::unexpected(program_args.error());
  auto options = args.optional_object("options");
  if (!options) return std::unexpected(options.error());
  auto env = options->optional_string_map("env");
  if (!env) return std::unexpected(env.error());
  auto cwd = options->optional_string("cwd");
  if (!cwd) return std::unexpected(cwd.error());
  auto resolved = resolve_program(*name, sets, context.home);
  if (!resolved) return std::unexpected(resolved.error());
  process::Spec spec{resolved->cmd, std::move(*program_args), std::move(*env), std::nullopt, true};
  if (*cwd) spec.cwd = **cwd;
  auto admitted = admit_program({*name, resolved->set, spec.args, &spec.env, &spec.cwd}, context);
  if (!admitted) return std::unexpected(admitted.error());
  return spec;
}

Json nullable(const std::optional<int>& v) { return v ? Json(*v) : Json(nullptr); }

// The run's time limit, from now: the page's `options.timeoutMs` (by the kind
// of run), never past the board's own ceiling, which is also the limit of a
// run that names none. With `options.kind` "launch" it is the hand-over's
// limit instead: past it the launcher is let go, never ended.
std::expected<process::TimeLimit, std::string> time_limit_from(const core::CommandArgs& args) {
  auto options = args.optional_object("options");
  if (!options) return std::unexpected(options.error());
  auto kind = options->optional_string("kind");
  if (!kind) return std::unexpected(kind.error());
  const bool launch = *kind == "launch";
  if (*kind && !launch) return std::unexpected(options->invalid("kind", "expected \"launch\" or nothing"));
  auto given = options->given("timeoutMs");
  if (!given) return std::unexpected(given.error());
  std::chrono::milliseconds limit = core::limits::kProgramTimeCeiling;
  if (*given) {
    auto ms = options->unsigned_integer("timeoutMs");
    if (!ms) return std::unexpected(ms.error());
    if (*ms < static_cast<std::uint64_t>(limit.count())) limit = std::chrono::milliseconds(*ms);
  } else if (launch) {
    limit = core::limits::kLaunchHandOver;
  }
  if (auto cap = program_time_limit_cap(); cap && *cap < limit) limit = *cap;
  return launch ? process::launch_limit(limit) : process::answer_limit(limit);
}

// What the page hears when a limit ended a streamed run.
std::string limit_end_text(const process::Spec& spec, process::Limited limited) {
  const auto& limit = *spec.time_limit;
  if (limited == process::Limited::went_idle) return spec.program + " " + core::limits::idle_end_text(limit.idle);
  return spec.program + " " + core::limits::ceiling_end_text(limit.limit);
}

class ShellPlugin final : public Plugin {
 public:
  explicit ShellPlugin(std::filesystem::path source_root) : source_root_(std::move(source_root)) {}
  std::string_view name() const override { return "shell"; }
  std::span<const PluginCommand> commands() const override { return commands_; }

 private:
  // The call's program, checked under the grants' program sets.
  std::expected<process::Spec, std::string> checked_spec(const PluginCall& in) const {
    std::vector<ProgramScopeSet> sets;
    for (const auto& g : in.grants)
      if (g.scope_set) sets.push_back(static_cast<ProgramScopeSet>(*g.scope_set));
    const ProgramContext context{in.app.fs_scope().home(), source_root_, admitted_wsl_homes()};
    return spec_from(core::CommandArgs(in.call), sets, context);
  }

  // The deadline counts from the call, so a run that waits for a thread of
  // the blocking pool still ends on time. A run ended at its limit answers
  // what it printed so far and `timedOutAfterMs`; a launch let go at its
  // hand-over, what it printed so far and `handedOverAfterMs`.
  Prepared execute(const PluginCall& in) const {
    auto spec = checked_spec(in);
    if (!spec) return core::Reply(std::unexpected(spec.error()));
    auto limit = time_limit_from(core::CommandArgs(in.call));
    if (!limit) return core::Reply(std::unexpected(limit.error()));
    spec->time_limit = *limit;
    return BlockingJob([spec = *spec]() -> core::Reply {
      auto out = process::run_program(spec);
      if (!out) return std::unexpected(out.error());
      Json reply{{"code", nullable(out->end.code)},
                 {"signal", nullable(out->end.signal)},
                 {"stdout", out->out},
                 {"stderr", out->err}};
      if (out->end.limited == process::Limited::timed_out) reply["timedOutAfterMs"] = spec.time_limit->limit.count();
      if (out->end.limited == process::Limited::handed_over) reply["handedOverAfterMs"] = spec.time_limit->limit.count();
      return reply;
    });
  }

  // The pid is the answer; a failure to start or to join answers only when no pid was sent.
  // A long run: ended after a stretch with no output, or at its ceiling.
  Prepared spawn(const PluginCall& in) const {
    auto spec = checked_spec(in);
    if (!spec) return core::Reply(std::unexpected(spec.error()));
    spec->time_limit = process::long_run_limit(core::limits::kLongRunIdle, core::limits::kLongRunCeiling);
    // After the allow-list: a program it refuses is told so whatever its channel.
    auto channel = core::CommandArgs(in.call).unsigned_integer("onEvent");
    if (!channel) return core::Reply(std::unexpected(channel.error()));
    return BlockingJob([spec = *spec, id = *channel, &app = in.app, reply = in.call.reply]() -> core::Reply {
      std::string pending_out, pending_err;
      auto send_lines = [&](process::Stream s, std::string_view chunk) {
        auto& pending = s == process::Stream::out ? pending_out : pending_err;
        for (auto& line : process::take_lines(pending, chunk))
          app.send_channel(id, {{"event", s == process::Stream::out ? "Stdout" : "Stderr"}, {"payload", line}});
      };
      auto end = process::stream_program(spec, {send_lines}, [&](int pid) { reply.ok(pid); });
      if (!end && reply.used()) {
        // Ended after it started (its output passed the limit): the page hears why, then the end.
        app.send_channel(id, {{"event", "Error"}, {"payload", end.error()}});
        app.send_channel(id, {{"event", "Terminated"}, {"payload", {{"code", nullptr}, {"signal", nullptr}}}});
        return nullptr;
      }
      if (!end) return std::unexpected(end.error());
      if (end->limited != process::Limited::no)
        app.send_channel(id, {{"event", "Error"}, {"payload", limit_end_text(spec, end->limited)}});
      if (!pending_out.empty()) app.send_channel(id, {{"event", "Stdout"}, {"payload", pending_out}});
      if (!pending_err.empty()) app.send_channel(id, {{"event", "Stderr"}, {"payload", pending_err}});
      app.send_channel(id, {{"event", "Terminated"},
                            {"payload", {{"code", nullable(end->code)}, {"signal", nullable(end->signal)}}}});
      return nullptr;
    });
  }

  std::filesystem::path source_root_;
  const std::vector<PluginCommand> commands_{
      PluginCommand::blocking("execute", [this](const PluginCall& in) { return execute(in); }),
      PluginCommand::blocking("spawn", [this](const PluginCall& in) { return spawn(in); }),
  };
};

}  // namespace

std::unique_ptr<Plugin> make_shell_plugin(std::filesystem::path source_root) {
  return std::make_unique<ShellPlugin>(std::move(source_root));
}

}  // namespace board::shell
