#pragma once
// The programs the page may run, by the name it passes.
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace board::shell {

struct AllowedProgram {
  std::string name;  // what the page passes
  std::string cmd;   // a bare name looked up on PATH, or a "$HOME/..." path
};

enum class ProgramScopeSet { execute_main = 7, spawn = 8, execute_windows = 9 };

std::span<const AllowedProgram> program_scope_set(ProgramScopeSet set);

struct ResolvedProgram {
  std::string cmd;      // what is run
  ProgramScopeSet set;  // the set the name was found in
};

// Resolves `name` in the union of `sets`; "$HOME" in cmd becomes `home`.
std::expected<ResolvedProgram, std::string> resolve_program(std::string_view name,
                                                        std::span<const ProgramScopeSet> sets,
                                                        const std::filesystem::path& home);

}  // namespace board::shell
