#pragma once
// The WSL environment's commands.
#include "shell/command.hpp"

namespace board::app {

shell::Prepared prepare_wsl_probe(const core::CommandArgs& args, core::AppHandle& app);
shell::Reply orlim_wsl_record(const core::CommandArgs& args, core::AppHandle& app);
shell::Prepared prepare_wsl_save_record(const core::CommandArgs& args, core::AppHandle& app);

shell::Prepared prepare_wsl_bridge(const core::CommandArgs& args, core::AppHandle& app);
// The bridge command never rejects: a job that cannot be joined answers an
// unavailable record with `reason`.
shell::Reply wsl_bridge_task_failed(const std::string& reason);
shell::Prepared prepare_wsl_capabilities(const core::CommandArgs& args, core::AppHandle& app);
// The commands that install or change the system run one at a time each: a
// second start while one runs answers "… is already running".
shell::Prepared prepare_wsl_install_feature(const core::CommandArgs& args, core::AppHandle& app);
shell::Prepared prepare_wsl_install_distro(const core::CommandArgs& args, core::AppHandle& app);
shell::Prepared prepare_wsl_configure_distro(const core::CommandArgs& args, core::AppHandle& app);
shell::Prepared prepare_wsl_authorize_distro(const core::CommandArgs& args, core::AppHandle& app);
shell::Prepared prepare_wsl_revoke_sudo(const core::CommandArgs& args, core::AppHandle& app);

}  // namespace board::app
