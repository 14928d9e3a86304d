#include "opener/open_commands.hpp"

#include <filesystem>

#include "core/file_reader.hpp"
#include "opener/open_plan.hpp"
#include "core/path_text.hpp"

namespace board::opener {

namespace fs = std::filesystem;
using shell::Reply;

namespace {

shell::BlockingJob open_job(OpenPlan plan) {
  return [plan = std::move(plan)]() -> Reply {
    if (auto opened = open_with_shell(plan); !opened) return std::unexpected(opened.error());
    return nullptr;
  };
}

}  // namespace

shell::Prepared prepare_open_url(const core::CommandArgs& args, core::AppHandle&) {
  auto url = args.string("url");
  if (!url) return Reply(std::unexpected(url.error()));
  if (!allowed_url_scheme(*url)) return Reply(std::unexpected("refusing to open " + *url + ": scheme not allowed"));
  return open_job(plan_open(build_platform(), *url));
}

shell::Prepared prepare_open_path(const core::CommandArgs& args, core::AppHandle&) {
  auto path = args.string("path");
  if (!path) return Reply(std::unexpected(path.error()));
  // The system calls would stop at a NUL and judge another file.
  if (path->find('\0') != std::string::npos)
    return Reply(std::unexpected("refusing to open " + path->substr(0, path->find('\0')) + ": the path holds a NUL byte"));
  const fs::path file = core::text_path(*path);
  std::error_code ec;
  const fs::file_status status = fs::status(file, ec);  // follows links
  if (ec) return Reply(std::unexpected("could not open " + *path + ": " + ec.message()));
  const OpenPlatform platform = build_platform();
  std::string head;
  fs::path target;
  if (fs::is_regular_file(status)) {
    // Opened without waiting: a file swapped for a pipe since the look above is
    // refused, never waited on.
    auto part = core::read_file_part(file, 0, kOpenHeadBytes, true);
    if (!part) return Reply(std::unexpected("could not open " + *path + ": " + part.error().text));
    head = std::move(part->bytes);
    target = fs::canonical(file, ec);
  }
  if (auto reason = refusal_reason(platform, file, status, head, target))
    return Reply(std::unexpected("refusing to open " + *path + ": " + *reason));
  return open_job(plan_open(platform, path_target(platform, *path)));
}

}  // namespace board::opener
