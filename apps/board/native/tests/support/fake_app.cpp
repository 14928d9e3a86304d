/*
 * Records what the code under test sends to the shell and lets a test read it back from its own
 * thread. Senders append under one mutex and wake waiters on one condition variable; readers copy
 * the vectors out under the same mutex, so later sends can't disturb a comparison. The free
 * functions and the two scope classes give tests a blocking call, file contents, and folders and
 * variables undone on destruction.
 */
#include "support/fake_app.hpp"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <sstream>

namespace board::test {

FakeApp::FakeApp(std::filesystem::path home) : scope_(shell::FsScope::standard(home)) {}

void FakeApp::emit(std::string_view event, const Json& payload) {
  std::lock_guard lock(mutex_);
  events_.emplace_back(std::string(event), payload);
  changed_.notify_all();
}

void FakeApp::send_channel(std::uint64_t channel, const Json& message) {
  std::lock_guard lock(mutex_);
  channel_.emplace_back(channel, message);
  changed_.notify_all();
}

std::expected<std::filesystem::path, std::string> FakeApp::resource_dir() const {
  if (resource) return *resource;
  return std::unexpected("no resource directory");
}

std::vector<std::pair<std::string, Json>> FakeApp::events() const {
  std::lock_guard lock(mutex_);
  return events_;
}

std::vector<std::pair<std::uint64_t, Json>> FakeApp::channel_messages() const {
  std::lock_guard lock(mutex_);
  return channel_;
}

bool FakeApp::wait_channel_messages(std::size_t n) {
  std::unique_lock lock(mutex_);
  // The predicate is tested before sleeping, so messages that came earlier count; false means
  // fewer than `n` after the timeout.
  return changed_.wait_for(lock, std::chrono::seconds(5), [&] { return channel_.size() >= n; });
}

core::Reply call_and_wait(const std::function<void(core::Invocation)>& dispatch, std::string command, Json args,
                           std::optional<std::string> bytes, core::Origin origin) {
  // Shared with the reply callback, so a reply that comes after the timeout below still finds a
  // live promise.
  auto promise = std::make_shared<std::promise<core::Reply>>();
  auto future = promise->get_future();
  core::Invocation call{std::move(command), std::move(args), std::move(bytes), std::move(origin),
                         core::ReplyChannel([promise](core::Reply r) {
                           // Key order is checked on the reply text where it matters.
                           if (r) r = core::reply_value(*r);
                           promise->set_value(std::move(r));
                         })};
  dispatch(std::move(call));
  // Long enough for a 64 MiB log under the sanitizers on a busy machine.
  if (future.wait_for(std::chrono::seconds(60)) != std::future_status::ready)
    return std::unexpected("test: no reply within 60 s");
  return future.get();
}

std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TempDir::TempDir() {
  // The process id keeps parallel test processes apart, the counter keeps objects within one
  // process apart.
  static std::atomic<int> counter{0};
  path_ = std::filesystem::temp_directory_path() /
          ("board-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
  std::filesystem::remove_all(path_);
  std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
  // The error_code overload reports failure without throwing, which a destructor must not do.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

ScopedEnv::ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
  // Copied at once, since setenv may invalidate the pointer. An empty `saved_` means the variable
  // was unset, which differs from set to "".
  if (const char* old = std::getenv(name_.c_str())) saved_ = old;
  if (value) ::setenv(name_.c_str(), value->c_str(), 1);
  else ::unsetenv(name_.c_str());
}

ScopedEnv::~ScopedEnv() {
  if (saved_) ::setenv(name_.c_str(), saved_->c_str(), 1);
  else ::unsetenv(name_.c_str());
}

}  // namespace board::test
