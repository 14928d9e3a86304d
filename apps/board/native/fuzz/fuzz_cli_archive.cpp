// The shipped tool's archive check on any tar (or compressed tar) bytes: the
// unpacking must never write outside its staging folder.
#include <archive.h>
#include <archive_entry.h>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>

#include "app/bundled_cli_archive.hpp"

namespace fs = std::filesystem;

namespace {

// The folders are made once and watched through descriptors kept open, so an
// input costs the unpacking and a few system calls, not folder set-up.
struct Place {
  fs::path root, archive, box, staging;
  int root_fd = -1, outside_fd = -1, box_fd = -1, archive_fd = -1;
  Place() {
    const char* shm = fs::is_directory("/dev/shm") ? "/dev/shm" : nullptr;
    root = fs::path(shm ? shm : fs::temp_directory_path().c_str()) / ("cli-archive-fuzz-" + std::to_string(getpid()));
    archive = root / "in.tar";
    box = root / "box";
    staging = box / "staging";
    fs::create_directories(root / "outside");
    fs::create_directories(box);
    archive_fd = ::open(archive.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    root_fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    outside_fd = ::open((root / "outside").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    box_fd = ::open(box.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (archive_fd < 0 || root_fd < 0 || outside_fd < 0 || box_fd < 0) std::abort();
  }
  ~Place() {
    for (int fd : {archive_fd, root_fd, outside_fd, box_fd}) ::close(fd);
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

// Aborts when the folder holds a name outside `allowed`.
void only(int dir_fd, std::initializer_list<std::string_view> allowed) {
  alignas(dirent64) static char buffer[16 * 1024];
  if (::lseek(dir_fd, 0, SEEK_SET) != 0) std::abort();
  for (;;) {
    const ssize_t n = ::getdents64(dir_fd, buffer, sizeof buffer);
    if (n < 0) std::abort();
    if (n == 0) return;
    for (ssize_t at = 0; at < n;) {
      const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
      const std::string_view name = entry->d_name;
      bool known = name == "." || name == "..";
      for (auto a : allowed) known = known || name == a;
      if (!known) std::abort();
      at += entry->d_reclen;
    }
  }
}

// An archive of many members costs a file written per member (a gzip of a
// few kilobytes holds hundreds) and shows nothing a few members do not. Such
// inputs are skipped and kept out of the corpus, which would otherwise fill
// with inputs a hundred times slower than the rest.
constexpr int kMaxMembers = 32;

bool few_members(const std::uint8_t* data, std::size_t size) {
  archive* reader = archive_read_new();
  archive_read_support_filter_gzip(reader);
  archive_read_support_format_tar(reader);
  int members = 0;
  if (archive_read_open_memory(reader, data, size) == ARCHIVE_OK) {
    archive_entry* entry = nullptr;
    while (members <= kMaxMembers && archive_read_next_header(reader, &entry) == ARCHIVE_OK) ++members;
  }
  archive_read_free(reader);
  return members <= kMaxMembers;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Place place;
  if (!few_members(data, size)) return -1;
  if (::ftruncate(place.archive_fd, 0) != 0 ||
      ::pwrite(place.archive_fd, data, size, 0) != static_cast<ssize_t>(size))
    std::abort();
  (void)board::app::extract_cli_archive(place.archive, place.staging);
  // Whatever the archive held, nothing lands beside the staging folder or above it.
  only(place.outside_fd, {});
  only(place.box_fd, {"staging"});
  only(place.root_fd, {"in.tar", "outside", "box"});
  std::error_code ec;
  fs::remove_all(place.staging, ec);
  return 0;
}
