#pragma once
// One running board per user session: a later launch hands its arguments and
// working folder to the running one over a per-user socket, then exits.
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace board::shell {

struct SecondLaunch {
  std::vector<std::string> args;
  std::string cwd;
};

std::filesystem::path single_instance_socket_path(std::string_view identifier);

// True when a running instance accepted the launch.
bool forward_to_running_instance(const std::filesystem::path& socket, const SecondLaunch& launch);

class InstanceListener {
 public:
  InstanceListener() = default;
  InstanceListener(const InstanceListener&) = delete;
  InstanceListener& operator=(const InstanceListener&) = delete;
  ~InstanceListener();

  // Binds the socket (replacing a stale one); `on_launch` runs on the event-loop thread.
  std::expected<void, std::string> listen(const std::filesystem::path& socket,
                                          std::function<void(SecondLaunch)> on_launch);

 private:
  int fd_ = -1;
  unsigned watch_ = 0;
  std::filesystem::path path_;
  std::function<void(SecondLaunch)> on_launch_;
  static int on_ready(int fd, unsigned condition, void* self);
};

}  // namespace board::shell
