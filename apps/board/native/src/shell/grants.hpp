#pragma once
// The plug-in commands the page may call: each key ("plugin:<name>|<command>")
// with the windows it is granted to, the origin it must come from and, for the
// file-system and program commands, the scope set that bounds it.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace board::shell {

enum class ExecutionContext { local };

// The file-system commands' scope sets; the program commands' sets follow
// them (ProgramScopeSet, 7 to 9).
enum class FsScopeSet { read_text_file = 1, write_text_file = 2, read_dir = 3, mkdir = 4, remove = 5, exists = 6 };

struct CommandGrant {
  std::string window_pattern;  // a glob over window labels
  ExecutionContext context = ExecutionContext::local;
  std::optional<int> scope_set;
};

struct GrantTable {
  std::map<std::string, std::vector<CommandGrant>, std::less<>> allowed;

  static const GrantTable& standard();

  // The grants of `key` that apply to a call from `window_label` whose page is
  // local application content; empty when the call is refused.
  std::vector<CommandGrant> applicable(std::string_view key, std::string_view window_label, bool local_origin) const;
};

bool glob_match(std::string_view pattern, std::string_view text);

// The page origin of the embedded assets.
inline constexpr std::string_view kAppScheme = "orlim-board";
inline constexpr std::string_view kAppOrigin = "orlim-board://localhost";

// True when `url` is a page of the application's own content.
bool is_local_app_url(std::string_view url);

}  // namespace board::shell
