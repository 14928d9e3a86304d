#pragma once
// Factories of the shell's plug-ins.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "shell/deep_links.hpp"
#include "shell/plugin.hpp"

namespace board::shell {

std::unique_ptr<Plugin> make_fs_plugin();
// `source_root` is the checkout whose `bun` entries the page may run.
std::unique_ptr<Plugin> make_shell_plugin(std::filesystem::path source_root);
std::unique_ptr<Plugin> make_path_plugin();
std::unique_ptr<Plugin> make_event_plugin();
std::unique_ptr<Plugin> make_resources_plugin();
// `get_current` answers the links' current value.
std::unique_ptr<Plugin> make_deep_link_plugin(std::shared_ptr<DeepLinks> links);
std::unique_ptr<Plugin> make_notification_plugin();
std::unique_ptr<Plugin> make_opener_plugin();
std::unique_ptr<Plugin> make_updater_plugin();
std::unique_ptr<Plugin> make_process_plugin();

// The deep links among a launch's arguments ("orlim:" URLs).
std::vector<std::string> deep_links_in(const std::vector<std::string>& args);

}  // namespace board::shell
