#pragma once
// Which argument lists, environment and working folder each allow-listed
// program is run with. The name alone is not enough: most of these programs
// take options that run other code (`git -c alias.x=!…`, `bun -e`,
// `osascript -e 'do shell script …'`), so every program outside the
// orchestrator's own has a table of the argument forms the board uses.
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shell/program_scope.hpp"

namespace board::shell {

// A WSL distribution whose Orlim home was found ready.
struct WslProgramHome {
  std::string distro;
  std::string linux_home;  // absolute, normalised
};

struct ProgramContext {
  std::filesystem::path home;         // the user's home folder (the Orlim home is its ".orlim")
  std::filesystem::path source_root;  // the configured source checkout
  std::vector<WslProgramHome> wsl_homes;
};

struct ProgramRequest {
  std::string_view name;  // as the page passes it
  ProgramScopeSet set;    // the set the name was found in
  std::span<const std::string> args;
  const std::map<std::string, std::string>* env = nullptr;
  const std::optional<std::filesystem::path>* cwd = nullptr;
};

// Empty when the run is one the board makes; otherwise the reason it is refused.
std::expected<void, std::string> admit_program(const ProgramRequest& request, const ProgramContext& context);

// Distributions found ready at run time (the WSL bridge adds them); any thread.
void admit_wsl_home(WslProgramHome home);
std::vector<WslProgramHome> admitted_wsl_homes();

}  // namespace board::shell
