#include "opener/open_commands.hpp"

namespace board::opener {

using lib::Reply;

lib::Prepared prepare_open_url(const lib::CommandArgs& args, shell::AppHandle&) {
  auto url = args.string("url");
  if (!url) return Reply(std::unexpected(url.error()));
  return lib::not_available_yet(args.command());
}

lib::Prepared prepare_open_path(const lib::CommandArgs& args, shell::AppHandle&) {
  auto path = args.string("path");
  if (!path) return Reply(std::unexpected(path.error()));
  return lib::not_available_yet(args.command());
}

}  // namespace board::opener
