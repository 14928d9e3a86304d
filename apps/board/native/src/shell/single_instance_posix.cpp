#if !defined(_WIN32)
#include <glib-unix.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <fcntl.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "core/env.hpp"
#include "core/fatal.hpp"
#include "shell/single_instance.hpp"

namespace board::shell {

namespace fs = std::filesystem;

namespace {

std::expected<sockaddr_un, std::string> address_of(const fs::path& socket) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (socket.native().size() >= sizeof addr.sun_path) return std::unexpected("socket path too long");
  std::strncpy(addr.sun_path, socket.c_str(), sizeof addr.sun_path - 1);
  return addr;
}

// Never raises SIGPIPE: a peer that went away is an error like any other.
bool send_all(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// A connected socket, or -1 when nothing answers at `addr`.
int connect_to(const sockaddr_un& addr) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

using Clock = std::chrono::steady_clock;

// Waits for `events` on `fd` until `deadline`; false when it passed.
bool wait_for(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd p{fd, events, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    return ready > 0;
  }
}

// `data` sent in full before `deadline` (the socket is non-blocking).
bool send_by(int fd, std::string_view data, Clock::time_point deadline) {
  while (!data.empty()) {
    ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!wait_for(fd, POLLOUT, deadline)) return false;
      continue;
    }
    if (n <= 0) return false;
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// The board's answer line with its line feed, what came before the socket
// closed, or none when `deadline` passed first.
std::optional<std::string> answer_by(int fd, Clock::time_point deadline) {
  std::string answer;
  char buffer[512];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!wait_for(fd, POLLIN, deadline)) return std::nullopt;
      continue;
    }
    if (n <= 0) return answer;
    answer.append(buffer, static_cast<size_t>(n));
    if (auto end = answer.find('\n'); end != std::string::npos) return answer.substr(0, end + 1);
    if (answer.size() > 4096) return answer;
  }
}

}  // namespace

fs::path single_instance_socket_path(std::string_view identifier) {
  std::string name = std::string(identifier) + ".sock";
  if (auto runtime = core::env_non_empty("XDG_RUNTIME_DIR")) return fs::path(*runtime) / name;
  return fs::temp_directory_path() / (std::string(identifier) + "-" + std::to_string(::getuid()) + ".sock");
}

// The hand-over is a commit: the board answers "1" once it has read the
// launch and carries it out only when this launch then confirms it, which it
// does only within its own time. A launch that says it was not taken is so
// never carried out later.
HandOverResult forward_to_running_instance(const fs::path& socket, const SecondLaunch& launch) {
  auto addr = address_of(socket);
  if (!addr) return {HandOver::no_instance, addr.error()};
  const auto deadline = Clock::now() + core::limits::kHandOverAnswerTime;
  int fd = connect_to(*addr);
  if (fd < 0) return {HandOver::no_instance, {}};
  const std::string message = encode_second_launch(launch);
  if (message.size() > kMaxHandOver) {
    ::close(fd);
    return {HandOver::refused, "this launch's arguments are too long to hand to the running board (" +
                                   std::to_string(message.size()) + " bytes, at most " +
                                   std::to_string(kMaxHandOver) + ")"};
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  const bool sent = send_by(fd, message, deadline);
  const auto answer = sent ? answer_by(fd, deadline) : std::nullopt;
  HandOverResult result{HandOver::refused, sent ? "the running board did not answer this launch"
                                                : "the running board closed the connection before taking this launch"};
  if (answer == "1\n") {
    // Confirmed only in time: past the deadline the launch is not taken.
    if (Clock::now() < deadline && send_by(fd, kHandOverCommit, deadline)) result = {HandOver::delivered, {}};
  } else if (answer == "1") {
    result = {HandOver::delivered, {}};  // an older board, which takes a launch as it reads it
  } else if (answer && answer->starts_with("0 ")) {
    std::string reason = answer->substr(2);
    if (reason.ends_with('\n')) reason.pop_back();
    result = {HandOver::refused, "the running board refused this launch: " + reason};
  }
  ::close(fd);
  return result;
}

struct InstanceListener::Client {
  int fd = -1;
  std::uint64_t serial = 0;  // the order clients came in
  std::string text;
  std::optional<SecondLaunch> taken;  // read and answered "1": waits for the commit
  GSource* io = nullptr;
  GSource* timer = nullptr;
  ~Client() {
    for (GSource* s : {io, timer})
      if (s) {
        g_source_destroy(s);
        g_source_unref(s);
      }
    if (fd >= 0) ::close(fd);
  }
};

InstanceListener::InstanceListener(std::chrono::milliseconds read_limit, GMainContext* context)
    : read_limit_(read_limit), context_(context) {
  if (!context_) {
    owned_context_ = g_main_context_new();
    context_ = owned_context_;
  }
}

InstanceListener::~InstanceListener() {
  if (loop_) {
    g_main_loop_quit(loop_);
    if (thread_.joinable()) thread_.join();
    g_main_loop_unref(loop_);
  }
  clients_.clear();
  if (watch_) {
    g_source_destroy(watch_);
    g_source_unref(watch_);
  }
  if (fd_ >= 0) {
    ::close(fd_);
    // Only our own socket: a later board may have bound the name since.
    struct stat st {};
    if (::lstat(path_.c_str(), &st) == 0 && static_cast<unsigned long long>(st.st_ino) == inode_) {
      std::error_code ec;
      fs::remove(path_, ec);
    }
  }
  if (owned_context_) g_main_context_unref(owned_context_);
}

std::expected<void, ListenError> InstanceListener::listen(const fs::path& socket,
                                                          std::function<void(SecondLaunch)> on_launch) {
  auto addr = address_of(socket);
  if (!addr) return std::unexpected(ListenError{false, addr.error()});
  std::error_code ec;
  fs::create_directories(socket.parent_path(), ec);
  if (fs::is_socket(fs::symlink_status(socket, ec))) {
    if (int live = connect_to(*addr); live >= 0) {
      ::close(live);
      return std::unexpected(ListenError{true, "another board answers on " + socket.string()});
    }
    fs::remove(socket, ec);  // stale: nothing answers on it
  }
  fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd_ < 0) return std::unexpected(ListenError{false, std::string("socket: ") + std::strerror(errno)});
  if (::bind(fd_, reinterpret_cast<sockaddr*>(&*addr), sizeof *addr) != 0 || ::listen(fd_, 8) != 0) {
    const int error = errno;
    ::close(fd_);
    fd_ = -1;
    return std::unexpected(
        ListenError{error == EADDRINUSE, "could not listen on " + socket.string() + ": " + std::strerror(error)});
  }
  ::chmod(socket.c_str(), 0600);
  struct stat st {};
  if (::lstat(socket.c_str(), &st) == 0) inode_ = static_cast<unsigned long long>(st.st_ino);
  path_ = socket;
  on_launch_ = std::move(on_launch);
  watch_ = g_unix_fd_source_new(fd_, G_IO_IN);
  g_source_set_callback(
      watch_, G_SOURCE_FUNC(+[](int, GIOCondition, gpointer self) -> gboolean {
        static_cast<InstanceListener*>(self)->accept_client();
        return G_SOURCE_CONTINUE;
      }),
      this, nullptr);
  g_source_attach(watch_, context_);
  if (owned_context_) {
    // Off the window's loop: a flood of launches costs the window nothing.
    loop_ = g_main_loop_new(owned_context_, FALSE);
    try {
      thread_ = std::thread([loop = loop_] {
        core::set_thread_name("board-instance");
        g_main_loop_run(loop);
      });
    } catch (const std::system_error& e) {
      core::fatal(std::string("failed to spawn thread: ") + e.what());
    }
  }
  return {};
}

namespace {

struct ClientRef {
  InstanceListener* self;
  int fd;
};

}  // namespace

void InstanceListener::accept_client() {
  // A few at a time: a flood of connections must leave the loop to the clients being read.
  for (int accepted = 0; accepted < kAcceptsPerWake; ++accepted) {
    int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (client < 0) return;
    // Only the same user may hand us a launch.
    ucred cred{};
    socklen_t len = sizeof cred;
    if (::getsockopt(client, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != ::getuid()) {
      ::close(client);
      continue;
    }
    // At most kHandOverClients are read at once; the one waiting longest makes
    // room. A launch sends its line as soon as it connects, so it is read long
    // before a flood of silent clients pushes it out; one already answered and
    // waiting for its commit makes room only when every client is.
    if (clients_.size() >= kHandOverClients) {
      auto oldest = std::ranges::min_element(clients_, {}, [](const auto& entry) {
        return std::pair{entry.second->taken.has_value(), entry.second->serial};
      });
      finish_client(oldest->first, "0 too many launches at once\n");
    }
    auto c = std::make_unique<Client>();
    c->fd = client;
    c->serial = next_serial_++;
    c->io = g_unix_fd_source_new(client, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR));
    g_source_set_callback(
        c->io, G_SOURCE_FUNC(+[](int, GIOCondition, gpointer p) -> gboolean {
          auto* r = static_cast<ClientRef*>(p);
          r->self->read_client(r->fd);
          return G_SOURCE_CONTINUE;
        }),
        new ClientRef{this, client}, [](gpointer p) { delete static_cast<ClientRef*>(p); });
    // Reading what arrived comes before accepting more, so the clients that
    // sent their line are read before any newcomer can push them out.
    g_source_set_priority(c->io, G_PRIORITY_DEFAULT - 1);
    g_source_attach(c->io, context_);
    clients_[client] = std::move(c);
    start_timer(client, read_limit_);
  }
}

void InstanceListener::start_timer(int fd, std::chrono::milliseconds limit) {
  Client& c = *clients_.at(fd);
  if (c.timer) {
    g_source_destroy(c.timer);
    g_source_unref(c.timer);
  }
  c.timer = g_timeout_source_new(static_cast<guint>(limit.count()));
  g_source_set_callback(
      c.timer,
      +[](gpointer p) -> gboolean {
        auto* r = static_cast<ClientRef*>(p);
        r->self->client_timed_out(r->fd);
        return G_SOURCE_REMOVE;
      },
      new ClientRef{this, fd}, [](gpointer p) { delete static_cast<ClientRef*>(p); });
  g_source_attach(c.timer, context_);
}

void InstanceListener::client_timed_out(int fd) {
  auto it = clients_.find(fd);
  if (it == clients_.end()) return;
  if (!it->second->taken) return finish_client(fd, "0 no hand-over arrived in time\n");
  // A commit sent in the launch's time is already here to read.
  read_client(fd);
  finish_client(fd, {});
}

void InstanceListener::read_client(int fd) {
  auto it = clients_.find(fd);
  if (it == clients_.end()) return;
  Client& c = *it->second;
  char buffer[16384];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (c.text.find('\n') == std::string::npos) return;  // more later
      break;
    }
    if (n > 0) {
      c.text.append(buffer, static_cast<size_t>(n));
      if (c.text.size() > kMaxHandOver) return finish_client(fd, "0 the hand-over is larger than 1 MiB\n");
      // Only the new bytes are looked through: a long line costs its length once.
      if (std::memchr(buffer, '\n', static_cast<size_t>(n)) == nullptr) continue;
    }
    break;  // end of stream, an error, or the whole line
  }
  const std::string line = c.text.substr(0, c.text.find('\n') == std::string::npos ? c.text.size() : c.text.find('\n') + 1);
  if (c.taken) {
    // The launch's confirmation, or anything else (its end, its time passed): not taken.
    if (line != kHandOverCommit) return finish_client(fd, {});
    SecondLaunch launch = std::move(*c.taken);
    finish_client(fd, {});
    if (on_launch_) on_launch_(std::move(launch));
    return;
  }
  auto launch = decode_second_launch(line.ends_with('\n') ? line.substr(0, line.size() - 1) : line);
  if (!launch) return finish_client(fd, "0 " + launch.error() + "\n");
  c.text.erase(0, line.size());
  c.taken = std::move(*launch);
  if (!send_all(fd, "1\n")) return finish_client(fd, {});
  // The launch confirms within its own time, which began before it was read.
  start_timer(fd, kCommitWait);
  if (c.text.find('\n') != std::string::npos) read_client(fd);
}

void InstanceListener::finish_client(int fd, std::string_view ack) {
  auto it = clients_.find(fd);
  if (it == clients_.end()) return;
  if (!ack.empty()) send_all(fd, ack);
  clients_.erase(it);  // closes the socket and drops its sources
}

}  // namespace board::shell
#endif
