/*
 * Hands a launch to a running instance over a Unix stream socket, with blocking reads and writes
 * on both ends. The sender writes one JSON object, closes its writing side and waits for a single
 * byte; on_ready reads to that end of stream, answers "1" or "0", and calls on_launch_ only after
 * a "1". Listening deletes whatever lies at the socket path without probing it, so forwarding has
 * to be tried first.
 */
#include <glib-unix.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "lib/env.hpp"
#include "shell/json.hpp"
#include "shell/single_instance.hpp"

namespace board::shell {

namespace fs = std::filesystem;

namespace {

std::expected<sockaddr_un, std::string> address_of(const fs::path& socket) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // Equality is refused too, as the terminating null needs the last byte.
  if (socket.native().size() >= sizeof addr.sun_path) return std::unexpected("socket path too long");
  std::strncpy(addr.sun_path, socket.c_str(), sizeof addr.sun_path - 1);
  return addr;
}

// A write may take only part of the data: if 4 of 10 bytes go out, the next turn sends the other
// 6.
bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n <= 0) return false;
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

fs::path single_instance_socket_path(std::string_view identifier) {
  std::string name = std::string(identifier) + ".sock";
  if (auto runtime = lib::env_non_empty("XDG_RUNTIME_DIR")) return fs::path(*runtime) / name;
  // The temporary folder is shared between users, so the user id keeps their sockets apart:
  // "board" for user 1000 gives "board-1000.sock".
  return fs::temp_directory_path() / (std::string(identifier) + "-" + std::to_string(::getuid()) + ".sock");
}

bool forward_to_running_instance(const fs::path& socket, const SecondLaunch& launch) {
  auto addr = address_of(socket);
  if (!addr) return false;
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&*addr), sizeof *addr) == 0;
  if (ok) {
    const std::string message = Json{{"args", launch.args}, {"cwd", launch.cwd}}.dump() + "\n";
    ok = write_all(fd, message);
    ::shutdown(fd, SHUT_WR);
    char ack = 0;
    // The end of stream reads as 0 bytes, so a connection closed without an answer counts as not
    // delivered.
    ok = ok && ::read(fd, &ack, 1) == 1 && ack == '1';
  }
  ::close(fd);
  return ok;
}

InstanceListener::~InstanceListener() {
  // The watch goes before its descriptor is closed, so the loop never polls a closed one.
  if (watch_) g_source_remove(watch_);
  if (fd_ >= 0) {
    ::close(fd_);
    std::error_code ec;
    fs::remove(path_, ec);
  }
}

std::expected<void, std::string> InstanceListener::listen(const fs::path& socket,
                                                          std::function<void(SecondLaunch)> on_launch) {
  auto addr = address_of(socket);
  if (!addr) return std::unexpected(addr.error());
  std::error_code ec;
  fs::create_directories(socket.parent_path(), ec);
  fs::remove(socket, ec);  // a stale socket: no instance answered on it
  fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) return std::unexpected(std::string("socket: ") + std::strerror(errno));
  if (::bind(fd_, reinterpret_cast<sockaddr*>(&*addr), sizeof *addr) != 0 || ::listen(fd_, 8) != 0)
    return std::unexpected("could not listen on " + socket.string() + ": " + std::strerror(errno));
  ::chmod(socket.c_str(), 0600);
  // Set only after bind and listen succeed; until then the destructor has no path to remove.
  path_ = socket;
  on_launch_ = std::move(on_launch);
  watch_ = g_unix_fd_add(fd_, G_IO_IN, reinterpret_cast<GUnixFDSourceFunc>(&InstanceListener::on_ready), this);
  return {};
}

int InstanceListener::on_ready(int fd, unsigned, void* self_ptr) {
  auto* self = static_cast<InstanceListener*>(self_ptr);
  int client = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
  if (client < 0) return G_SOURCE_CONTINUE;
  // Only the same user may hand us a launch.
  ucred cred{};
  socklen_t len = sizeof cred;
  if (::getsockopt(client, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != ::getuid()) {
    ::close(client);
    return G_SOURCE_CONTINUE;
  }
  // Reading happens inside the loop's callback, so a client silent for two seconds ends the read
  // below with what has arrived.
  timeval tv{2, 0};
  ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  std::string text;
  char buffer[4096];
  for (;;) {
    ssize_t n = ::read(client, buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
    if (text.size() > (1 << 20)) break;
  }
  // Parsing without exceptions: malformed or cut-off text gives a discarded value, which is no
  // object and is answered "0".
  const Json message = Json::parse(text, nullptr, false);
  const bool ok = message.is_object() && message.contains("args") && message["args"].is_array();
  write_all(client, ok ? "1" : "0");
  ::close(client);
  if (ok) {
    SecondLaunch launch;
    // Entries that are not strings are dropped: ["a", 3, "b"] arrives as "a" and "b".
    for (const auto& a : message["args"])
      if (a.is_string()) launch.args.push_back(a.get<std::string>());
    launch.cwd = message.value("cwd", "");
    self->on_launch_(std::move(launch));
  }
  return G_SOURCE_CONTINUE;
}

}  // namespace board::shell
