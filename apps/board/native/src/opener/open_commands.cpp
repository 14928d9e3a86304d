#include "opener/open_commands.hpp"

#include <filesystem>

#include "opener/open_plan.hpp"

namespace board::opener {

namespace fs = std::filesystem;
using lib::Reply;

namespace {

lib::BlockingJob open_job(OpenPlan plan) {
  return [plan = std::move(plan)]() -> Reply {
    if (auto opened = open_with_shell(plan); !opened) return std::unexpected(opened.error());
    return nullptr;
  };
}

}  // namespace

lib::Prepared prepare_open_url(const lib::CommandArgs& args, shell::AppHandle&) {
  auto url = args.string("url");
  if (!url) return Reply(std::unexpected(url.error()));
  if (!allowed_url_scheme(*url)) return Reply(std::unexpected("refusing to open " + *url + ": scheme not allowed"));
  return open_job(plan_open(build_platform(), *url));
}

lib::Prepared prepare_open_path(const lib::CommandArgs& args, shell::AppHandle&) {
  auto path = args.string("path");
  if (!path) return Reply(std::unexpected(path.error()));
  std::error_code ec;
  const fs::file_status status = fs::status(*path, ec);  // follows links
  if (ec) return Reply(std::unexpected("could not open " + *path + ": " + ec.message()));
  const OpenPlatform platform = build_platform();
  if (auto reason = refusal_reason(platform, *path, status))
    return Reply(std::unexpected("refusing to open " + *path + ": " + *reason));
  return open_job(plan_open(platform, path_target(platform, *path)));
}

}  // namespace board::opener
