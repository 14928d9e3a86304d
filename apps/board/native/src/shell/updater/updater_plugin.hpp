#pragma once
// The update plug-in built from a given configuration (tests point it at a
// local server); `make_updater_plugin()` uses the build settings.
#include <memory>

#include "shell/plugin.hpp"
#include "shell/updater/updater_config.hpp"

namespace board::shell {

std::unique_ptr<Plugin> make_updater_plugin(updater::UpdaterConfig config);

}  // namespace board::shell
