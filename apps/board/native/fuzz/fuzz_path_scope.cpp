// Path resolution with the scope matcher, on a home whose tmp folder holds
// links that lead out (absolute, relative, loops, "." and ".."). Property:
// whatever the scope admits resolves inside the Orlim folder, holds no link
// (but a final one for the commands that act on links), and reading it
// never returns the secret that lies outside, nor the daemon token (linked
// into tmp both ways) unless the input names the token's own path.
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "core/input_limits.hpp"
#include "shell/fs_scope.hpp"
#include "shell/nofollow_fs.hpp"

namespace fs = std::filesystem;
using namespace board::core;
using namespace board::shell;

namespace {

struct Fixture {
  fs::path root, orlim;
  std::string outside;
  FsScope scope;
  // Built once: the prefix a relative input is put under, and what an admitted path starts with.
  std::string tmp_prefix = (orlim / "tmp").string() + "/";
  std::string orlim_prefix = orlim.string() + "/";
  fs::path token = orlim / "daemon-token";
};

Fixture make_fixture() {
  char name[] = "/tmp/fuzz-path-scope-XXXXXX";
  if (!::mkdtemp(name)) std::abort();
  static fs::path root;
  root = fs::canonical(name);
  std::atexit([] {
    std::error_code ec;
    fs::remove_all(root, ec);
  });
  const fs::path orlim = root / "home/.orlim";
  for (auto d : {"tmp/sub", "crash", "sequence-drafts", "sequence", "bin"}) fs::create_directories(orlim / d);
  fs::create_directories(root / "outside/deep");
  std::ofstream(root / "outside/secret") << "SECRET";
  std::ofstream(root / "outside/deep/secret") << "SECRET";
  std::ofstream(orlim / "tmp/file") << "inside";
  std::ofstream(orlim / "daemon-token") << "token";
  std::ofstream(orlim / "config.json") << "{}";
  const fs::path tmp = orlim / "tmp";
  fs::create_symlink(root / "outside", tmp / "abs");
  fs::create_symlink("../../../outside", tmp / "rel");
  fs::create_symlink("../../../outside/secret", tmp / "secret-link");
  fs::create_symlink("../crash", tmp / "crash-link");
  fs::create_symlink("loop", tmp / "loop");
  fs::create_symlink(".", tmp / "self");
  fs::create_symlink("..", tmp / "up");
  fs::create_symlink(root / "outside/missing", tmp / "dangling");
  fs::create_symlink("/", tmp / "rootlink");
  fs::create_symlink("../daemon-token", tmp / "token-link");
  fs::create_hard_link(orlim / "daemon-token", tmp / "token-hard");
  fs::create_symlink(orlim, tmp / "orlim-link");
  return Fixture{root, orlim, (root / "outside").string(), FsScope::standard(root / "home")};
}

bool plain_components(std::string_view p) {
  if (p.empty() || p.front() != '/') return false;
  if (p == "/") return true;
  for (std::size_t start = 1; start <= p.size();) {
    std::size_t end = p.find('/', start);
    if (end == std::string_view::npos) end = p.size();
    const std::string_view part = p.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    start = end + 1;
  }
  return true;
}

// The path without its last component ("/" stays "/"), cut in place.
void drop_last(std::string& p) {
  const auto slash = p.find_last_of('/');
  p.resize(slash == 0 || slash == std::string::npos ? 1 : slash);
}

// The kernel's own resolution of the longest existing start of `p`, an
// absolute path of plain components.
void check_no_links(const std::string& p, bool final_may_be_link) {
  static std::string judged;
  judged = p;
  struct stat st {};
  while (::lstat(judged.c_str(), &st) != 0) drop_last(judged);
  if (final_may_be_link && judged.size() == p.size() && S_ISLNK(st.st_mode)) drop_last(judged);
  char real[PATH_MAX];
  if (!::realpath(judged.c_str(), real)) return;  // changed meanwhile; nothing to judge
  if (judged != real) {
    std::fprintf(stderr, "admitted %s, but %s resolves to %s\n", p.c_str(), judged.c_str(), real);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Fixture f = make_fixture();
  if (size == 0) return 0;
  const FsCommand command = static_cast<FsCommand>(data[0] % 6);
  static std::string raw;
  const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
  if (input.empty() || input.front() != '/') {
    raw = f.tmp_prefix;
    raw += input;
  } else {
    raw = input;
  }
  auto admitted = f.scope.admit(command, raw);
  if (!admitted) return 0;
  const std::string& p = admitted->native();
  if (!plain_components(p) || !p.starts_with(f.orlim_prefix) || p.starts_with(f.outside)) {
    std::fprintf(stderr, "admitted %s as %s\n", raw.c_str(), p.c_str());
    std::abort();
  }
  check_no_links(p, fs_command_keeps_final_link(command));
  if (command == FsCommand::read_text_file) {
    auto text = nofollow_read_file(*admitted, board::core::limits::kPageFile, [&](const FileIdentity& opened) {
      return f.scope.credential_refusal(raw, opened);
    });
    if (text && *text == "SECRET") std::abort();
    if (text && *text == "token" && fs::path(raw).lexically_normal() != f.token) {
      std::fprintf(stderr, "read the token through %s\n", raw.c_str());
      std::abort();
    }
  } else if (command == FsCommand::read_dir) {
    (void)nofollow_read_dir(*admitted);
  } else if (command == FsCommand::exists) {
    (void)nofollow_exists(*admitted);
  }
  return 0;
}
