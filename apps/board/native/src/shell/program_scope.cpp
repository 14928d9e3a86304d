/*
 * Holds the fixed program lists, one per set, and turns a name into the command to run.
 * resolve_program searches the caller's sets in order through program_scope_set and returns the
 * matching set with the command, since the argument forms in admit_program depend on it.
 */
#include "shell/program_scope.hpp"

namespace board::shell {

namespace {

std::vector<AllowedProgram> main_set() {
  std::vector<AllowedProgram> out = {
      {"bun", "bun"}, {"osascript", "osascript"}, {"x-terminal-emulator", "x-terminal-emulator"},
      {"gh", "gh"},   {"git", "git"},
  };
  for (const char* app : {"project", "memory", "library", "directives", "messaging", "ideas", "foreman", "scheduler",
                          "dispatch", "code-index", "brain", "sequence", "janitor", "usage", "relay", "deputy",
                          "worker"})
    out.push_back({std::string("orlim-") + app, std::string("$HOME/.orlim/bin/") + app});
  out.push_back({"orlim", "$HOME/.orlim/bin/orlim"});
  return out;
}

}  // namespace

std::span<const AllowedProgram> program_scope_set(ProgramScopeSet set) {
  // Static, so the spans handed out stay valid after the call returns.
  static const std::vector<AllowedProgram> set7 = main_set();
  static const std::vector<AllowedProgram> set8 = {{"bun", "bun"}};
  static const std::vector<AllowedProgram> set9 = {{"wsl.exe", "wsl.exe"}, {"wt.exe", "wt.exe"}, {"cmd.exe", "cmd.exe"}};
  switch (set) {
    case ProgramScopeSet::execute_main: return set7;
    case ProgramScopeSet::spawn: return set8;
    case ProgramScopeSet::execute_windows: return set9;
  }
  return {};
}

std::expected<ResolvedProgram, std::string> resolve_program(std::string_view name, std::span<const ProgramScopeSet> sets,
                                                        const std::filesystem::path& home) {
  // Order matters for `bun`, which is in both execute_main and spawn: the first set listed that
  // holds it is the one reported.
  for (auto set : sets)
    for (const auto& p : program_scope_set(set))
      if (p.name == name) {
        // 5 is the length of "$HOME": with home /home/u, "$HOME/.orlim/bin/orlim" becomes
        // "/home/u/.orlim/bin/orlim".
        if (p.cmd.starts_with("$HOME")) return ResolvedProgram{home.string() + p.cmd.substr(5), set};
        return ResolvedProgram{p.cmd, set};
      }
  return std::unexpected("program not allowed: " + std::string(name));
}

}  // namespace board::shell
