#include <atomic>
#include <optional>

#include "shell/fs_scope.hpp"
#include "shell/plugins/plugins.hpp"
#include "shell/process_runner.hpp"
#include "shell/program_forms.hpp"
#include "shell/program_scope.hpp"
#include "shell/runtime.hpp"

namespace board::shell {

namespace {

// The page's program, its arguments, environment and working folder, checked
// against the allow-list and the program's own argument forms.
std::expected<ProgramSpec, std::string> spec_from(const Invocation& call, std::span<const ProgramScopeSet> sets,
                                                  const ProgramContext& context) {
  auto program = call.args.find("program");
  if (program == call.args.end() || !program->is_string()) return std::unexpected("missing string argument `program`");
  const std::string name = program->get<std::string>();
  auto resolved = resolve_program(name, sets, context.home);
  if (!resolved) return std::unexpected(resolved.error());
  ProgramSpec spec{resolved->cmd, {}, {}, std::nullopt, true};
  if (auto a = call.args.find("args"); a != call.args.end() && !a->is_null()) {
    if (!a->is_array()) return std::unexpected("`args` must be a list of strings");
    for (const auto& v : *a) {
      if (!v.is_string()) return std::unexpected("`args` must be a list of strings");
      spec.args.push_back(v.get<std::string>());
    }
  }
  if (auto o = call.args.find("options"); o != call.args.end() && !o->is_null()) {
    if (!o->is_object()) return std::unexpected("`options` must be an object");
    if (auto env = o->find("env"); env != o->end() && !env->is_null()) {
      if (!env->is_object()) return std::unexpected("`options.env` must map names to strings");
      for (const auto& [k, v] : env->items()) {
        if (!v.is_string()) return std::unexpected("`options.env` must map names to strings");
        spec.env[k] = v.get<std::string>();
      }
    }
    if (auto cwd = o->find("cwd"); cwd != o->end() && !cwd->is_null()) {
      if (!cwd->is_string()) return std::unexpected("`options.cwd` must be a string");
      spec.cwd = cwd->get<std::string>();
    }
  }
  auto admitted = admit_program({name, resolved->set, spec.args, &spec.env, &spec.cwd}, context);
  if (!admitted) return std::unexpected(admitted.error());
  return spec;
}

Json nullable(const std::optional<int>& v) { return v ? Json(*v) : Json(nullptr); }

class ShellPlugin final : public Plugin {
 public:
  explicit ShellPlugin(std::filesystem::path source_root) : source_root_(std::move(source_root)) {}
  std::string_view name() const override { return "shell"; }

  void handle(std::string_view command, Invocation& call, const std::vector<CommandGrant>& grants,
              AppHandle& app) override {
    std::vector<ProgramScopeSet> sets;
    for (const auto& g : grants)
      if (g.scope_set) sets.push_back(static_cast<ProgramScopeSet>(*g.scope_set));
    const ProgramContext context{app.fs_scope().home(), source_root_, admitted_wsl_homes()};
    auto spec = spec_from(call, sets, context);
    if (!spec) {
      call.reply.fail(spec.error());
      return;
    }
    if (command == "execute") {
      app.runtime().spawn_blocking<Reply>(
          [spec = *spec]() -> Reply {
            auto out = run_program(spec);
            if (!out) return std::unexpected(out.error());
            return Json{{"code", nullable(out->code)},
                        {"signal", nullable(out->signal)},
                        {"stdout", out->stdout_text},
                        {"stderr", out->stderr_text}};
          },
          [reply = call.reply](std::expected<Reply, JoinError> r) {
            reply.send(r ? std::move(*r) : Reply(std::unexpected(r.error().description)));
          });
      return;
    }
    if (command == "spawn") {
      auto channel = call.args.find("onEvent");
      if (channel == call.args.end() || !channel->is_number_unsigned()) {
        call.reply.fail("missing channel argument `onEvent`");
        return;
      }
      const auto id = channel->get<std::uint64_t>();
      app.runtime().spawn_blocking<Reply>(
          [spec = *spec, id, &app, reply = call.reply]() -> Reply {
            std::string pending_out, pending_err;
            auto send_lines = [&](Stream s, std::string_view chunk) {
              auto& pending = s == Stream::out ? pending_out : pending_err;
              for (auto& line : take_lines(pending, chunk))
                app.send_channel(id, {{"event", s == Stream::out ? "Stdout" : "Stderr"}, {"payload", line}});
            };
            auto result = stream_program(
                spec,
                {[&](Stream s, std::string chunk) { send_lines(s, chunk); },
                 [&](std::optional<int> code, std::optional<int> sig) {
                   if (!pending_out.empty()) app.send_channel(id, {{"event", "Stdout"}, {"payload", pending_out}});
                   if (!pending_err.empty()) app.send_channel(id, {{"event", "Stderr"}, {"payload", pending_err}});
                   app.send_channel(id, {{"event", "Terminated"},
                                         {"payload", {{"code", nullable(code)}, {"signal", nullable(sig)}}}});
                 }},
                [&](int pid) { reply.ok(pid); });
            if (!result && reply.used()) {
              // Ended after it started (its output passed the limit): the page hears why, then the end.
              app.send_channel(id, {{"event", "Error"}, {"payload", result.error()}});
              app.send_channel(id, {{"event", "Terminated"}, {"payload", {{"code", nullptr}, {"signal", nullptr}}}});
              return nullptr;
            }
            if (!result) return std::unexpected(result.error());
            return nullptr;
          },
          [reply = call.reply](std::expected<Reply, JoinError> r) {
            // The pid was the reply; only a failure to start is still unanswered.
            if (reply.used()) return;
            if (r) reply.send(std::move(*r));
            else reply.fail(r.error().description);
          });
      return;
    }
    call.reply.fail(not_supported("shell", command));
  }

 private:
  std::filesystem::path source_root_;
};

}  // namespace

std::unique_ptr<Plugin> make_shell_plugin(std::filesystem::path source_root) {
  return std::make_unique<ShellPlugin>(std::move(source_root));
}

}  // namespace board::shell
