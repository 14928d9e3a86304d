#pragma once
// Files a broken program or an attacker could leave where the board reads
// one of its own: each made at a given path, for the tables of the readers.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace board::test {

enum class Hostile { fifo, link_to_dev_zero, sparse_huge, deep_nesting, nul_bytes, over_limit };

struct HostileKind {
  Hostile kind;
  const char* name;
};

inline const std::vector<HostileKind>& hostile_kinds() {
  static const std::vector<HostileKind> kinds = {
      {Hostile::fifo, "a named pipe nobody writes to"},
      {Hostile::link_to_dev_zero, "a link to /dev/zero"},
      {Hostile::sparse_huge, "a sparse 8 GiB file"},
      {Hostile::deep_nesting, "deeply nested JSON within the limit"},
      {Hostile::nul_bytes, "JSON followed by NUL bytes"},
      {Hostile::over_limit, "valid JSON one byte over the limit"},
  };
  return kinds;
}

// Makes `kind` at `path`; `limit` is the reader's limit for that file, and
// `json` a document the reader would otherwise accept.
inline void make_hostile(Hostile kind, const std::filesystem::path& path, std::size_t limit, const std::string& json) {
  std::filesystem::create_directories(path.parent_path());
  std::filesystem::remove(path);
  switch (kind) {
    case Hostile::fifo:
      ::mkfifo(path.c_str(), 0600);
      break;
    case Hostile::link_to_dev_zero:
      std::filesystem::create_symlink("/dev/zero", path);
      break;
    case Hostile::sparse_huge:
      std::ofstream(path, std::ios::binary) << json;
      std::filesystem::resize_file(path, std::uintmax_t{8} << 30);
      break;
    case Hostile::deep_nesting:
      std::ofstream(path, std::ios::binary) << std::string(limit / 2, '[') << std::string(limit / 2, ']');
      break;
    case Hostile::nul_bytes:
      std::ofstream(path, std::ios::binary) << json << std::string(16, '\0');
      break;
    case Hostile::over_limit:
      std::ofstream(path, std::ios::binary) << json << std::string(limit + 1 - json.size(), ' ');
      break;
  }
}

}  // namespace board::test
