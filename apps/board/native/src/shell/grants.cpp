/*
 * Answers whether a page may call a plug-in command, from a table of grants that is built once and
 * then only read. A call's key is looked up first, a call from a page that is not local content
 * gets nothing, and the grants left are those whose pattern matches the window's label. The result
 * is a list, since one command may be granted more than once with different scope sets; an empty
 * list means refusal, which is also what a command absent from the table gets.
 */
#include "shell/grants.hpp"

#include "shell/program_scope.hpp"

namespace board::shell {

namespace {

// Adds to what the key already holds instead of replacing it, so a command granted twice keeps
// both grants in order. The window pattern "main" has no wildcard, so no other label matches it.
void grant(GrantTable& t, std::string_view plugin, std::initializer_list<std::string_view> commands,
           std::optional<int> scope = std::nullopt) {
  for (auto c : commands)
    t.allowed[std::string("plugin:") + std::string(plugin) + "|" + std::string(c)].push_back(
        CommandGrant{"main", ExecutionContext::local, scope});
}

// Stores the enum value as a plain int, so the file-system and program sets share one number
// field. The explicit std::optional<int> makes the inner call choose the overload above, not this
// template again.
template <class ScopeSet>
void grant(GrantTable& t, std::string_view plugin, std::initializer_list<std::string_view> commands, ScopeSet set) {
  grant(t, plugin, commands, std::optional<int>(static_cast<int>(set)));
}

GrantTable build() {
  GrantTable t;
  // The core's default set: queries, listeners, menu and tray operations; no
  // window or webview command that changes a window.
  grant(t, "app", {"version", "name", "identifier", "app_show", "app_hide", "default_window_icon",
                   "set_app_theme", "fetch_data_store_identifiers"});
  grant(t, "event", {"listen", "unlisten", "emit", "emit_to"});
  grant(t, "image", {"new", "from_bytes", "from_path", "rgba", "size"});
  grant(t, "menu", {"new", "append", "prepend", "insert", "remove", "remove_at", "items", "get", "popup",
                    "create_default", "set_as_app_menu", "set_as_window_menu", "text", "set_text", "is_enabled",
                    "set_enabled", "set_accelerator", "set_as_windows_menu_for_nsapp", "set_as_help_menu_for_nsapp",
                    "is_checked", "set_checked", "set_icon"});
  grant(t, "path", {"resolve_directory", "resolve", "normalize", "join", "dirname", "extname", "basename",
                    "is_absolute"});
  grant(t, "resources", {"close"});
  grant(t, "tray", {"new", "get_by_id", "remove_by_id", "set_icon", "set_menu", "set_tooltip", "set_title",
                    "set_visible", "set_temp_dir_path", "set_icon_as_template", "set_show_menu_on_left_click",
                    "get_icon"});
  grant(t, "webview", {"get_all_webviews", "webview_position", "webview_size", "internal_toggle_devtools"});
  grant(t, "window", {"get_all_windows", "scale_factor", "inner_position", "outer_position", "inner_size",
                      "outer_size", "is_fullscreen", "is_minimized", "is_maximized", "is_focused", "is_decorated",
                      "is_resizable", "is_maximizable", "is_minimizable", "is_closable", "is_visible", "is_enabled",
                      "title", "current_monitor", "primary_monitor", "monitor_from_point", "available_monitors",
                      "cursor_position", "theme", "is_always_on_top", "activate", "internal_toggle_maximize",
                      "internal_toggle_devtools"});
  grant(t, "deep-link", {"get_current"});
  grant(t, "notification", {"batch", "cancel", "check_permissions", "create_channel", "delete_channel", "get_active",
                            "get_pending", "is_permission_granted", "list_channels", "notify", "permission_state",
                            "register_action_types", "register_listener", "remove_active", "request_permission",
                            "show"});
  grant(t, "opener", {"reveal_item_in_dir"});
  grant(t, "process", {"restart"});
  grant(t, "updater", {"check", "download", "download_and_install", "install"});
  // Two grants under the one key "plugin:shell|execute": a local call from the main window gets
  // both back, in this order, each with its own scope number.
  grant(t, "shell", {"execute"}, ProgramScopeSet::execute_main);
  grant(t, "shell", {"execute"}, ProgramScopeSet::execute_windows);
  grant(t, "shell", {"spawn"}, ProgramScopeSet::spawn);
  grant(t, "fs", {"read_text_file"}, FsScopeSet::read_text_file);
  grant(t, "fs", {"write_text_file"}, FsScopeSet::write_text_file);
  grant(t, "fs", {"read_dir"}, FsScopeSet::read_dir);
  grant(t, "fs", {"mkdir"}, FsScopeSet::mkdir);
  grant(t, "fs", {"remove"}, FsScopeSet::remove);
  grant(t, "fs", {"exists"}, FsScopeSet::exists);
  return t;
}

}  // namespace

const GrantTable& GrantTable::standard() {
  static const GrantTable table = build();
  return table;
}

// A star stands for any run of characters, the empty one included, and a question mark for exactly
// one. For "m*n" and "main" the m is used up, then the star tries "ain", "in" and "n" as the rest
// until "n" matches.
bool glob_match(std::string_view pattern, std::string_view text) {
  if (pattern.empty()) return text.empty();
  if (pattern.front() == '*') {
    for (std::size_t i = 0; i <= text.size(); ++i)
      if (glob_match(pattern.substr(1), text.substr(i))) return true;
    return false;
  }
  if (text.empty()) return false;
  if (pattern.front() != '?' && pattern.front() != text.front()) return false;
  return glob_match(pattern.substr(1), text.substr(1));
}

std::vector<CommandGrant> GrantTable::applicable(std::string_view key, std::string_view window_label,
                                                 bool local_origin) const {
  std::vector<CommandGrant> out;
  auto it = allowed.find(key);
  if (it == allowed.end() || !local_origin) return out;
  for (const auto& g : it->second)
    if (glob_match(g.window_pattern, window_label)) out.push_back(g);
  return out;
}

static bool has_origin(std::string_view url, std::string_view origin) {
  if (!url.starts_with(origin)) return false;
  auto rest = url.substr(origin.size());
  return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

bool is_local_app_url(std::string_view url) { return has_origin(url, kAppOrigin); }

}  // namespace board::shell
