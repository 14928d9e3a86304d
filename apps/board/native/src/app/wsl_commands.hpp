#pragma once
// The WSL environment's commands.
#include "shell/command.hpp"

namespace board::wsl {

lib::Prepared prepare_wsl_probe(const lib::CommandArgs& args, shell::AppHandle& app);
lib::Reply orlim_wsl_record(const lib::CommandArgs& args, shell::AppHandle& app);
lib::Reply orlim_wsl_save_record(const lib::CommandArgs& args, shell::AppHandle& app);

lib::Prepared prepare_wsl_bridge(const lib::CommandArgs& args, shell::AppHandle& app);
// The bridge command never rejects: a job that cannot be joined answers an
// unavailable record with `reason`.
lib::Reply wsl_bridge_task_failed(const std::string& reason);
lib::Prepared prepare_wsl_capabilities(const lib::CommandArgs& args, shell::AppHandle& app);
lib::Prepared prepare_wsl_install_feature(const lib::CommandArgs& args, shell::AppHandle& app);
lib::Prepared prepare_wsl_install_distro(const lib::CommandArgs& args, shell::AppHandle& app);
lib::Prepared prepare_wsl_configure_distro(const lib::CommandArgs& args, shell::AppHandle& app);
lib::Prepared prepare_wsl_authorize_distro(const lib::CommandArgs& args, shell::AppHandle& app);
lib::Prepared prepare_wsl_revoke_sudo(const lib::CommandArgs& args, shell::AppHandle& app);

}  // namespace board::wsl
