/*
 * Answers the WSL commands without running any WSL program or touching the app handle. Most
 * handlers end in the not-available reply for the command's own name; the record, bridge and
 * capabilities handlers have fixed answers instead. Where a handler looks up arguments, it does so
 * first, so a bad call gets its argument error rather than the fixed answer.
 */
#include "wsl/wsl_commands.hpp"

namespace board::wsl {

using lib::not_available_yet;
using lib::Reply;

Reply orlim_wsl_probe(const lib::CommandArgs& args, shell::AppHandle&) { return not_available_yet(args.command()); }
Reply orlim_wsl_record(const lib::CommandArgs&, shell::AppHandle&) { return nullptr; }
Reply orlim_wsl_save_record(const lib::CommandArgs& args, shell::AppHandle&) {
  auto record = args.value("record");
  if (!record) return std::unexpected(record.error());
  return not_available_yet(args.command());
}

lib::Prepared prepare_wsl_bridge(const lib::CommandArgs&, shell::AppHandle&) {
  return Reply(Json{{"kind", "notWindows"}});
}
lib::Prepared prepare_wsl_capabilities(const lib::CommandArgs& args, shell::AppHandle&) {
  auto distro = args.string("distro");
  if (!distro) return Reply(std::unexpected(distro.error()));
  return Reply(nullptr);
}

// Keys are looked up in the order given and the first failure is the reply: with both user and
// grantSudo failing, prepare_wsl_authorize_distro reports user. The values themselves are dropped.
#define BOARD_WSL_STUB(fn, ...)                                                  \
  lib::Prepared fn(const lib::CommandArgs& args, shell::AppHandle&) {            \
    for (const char* key : std::initializer_list<const char*>{__VA_ARGS__}) {    \
      if (auto v = args.value(key); !v) return Reply(std::unexpected(v.error())); \
    }                                                                             \
    return not_available_yet(args.command());                                    \
  }
lib::Prepared prepare_wsl_install_feature(const lib::CommandArgs& args, shell::AppHandle&) {
  return not_available_yet(args.command());
}
BOARD_WSL_STUB(prepare_wsl_install_distro, "distro")
BOARD_WSL_STUB(prepare_wsl_configure_distro, "distro", "user")
BOARD_WSL_STUB(prepare_wsl_authorize_distro, "distro", "user", "grantSudo", "enableSystemd")
BOARD_WSL_STUB(prepare_wsl_revoke_sudo, "distro")
#undef BOARD_WSL_STUB

}  // namespace board::wsl
