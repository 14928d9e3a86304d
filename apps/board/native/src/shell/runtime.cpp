#include "shell/runtime.hpp"

#include "core/fatal.hpp"

namespace board::shell {

namespace {

void start_detached(std::function<void()> body) { std::thread(std::move(body)).detach(); }

}  // namespace

ThreadPool::ThreadPool(std::string name, std::size_t threads, std::size_t limit, std::chrono::milliseconds idle_limit,
                       ThreadStarter start)
    : name_(std::move(name)),
      limit_(limit),
      idle_limit_(idle_limit),
      start_(start ? std::move(start) : ThreadStarter(start_detached)),
      idle_(threads) {
  // A thread counts as idle from its start, so posts racing its start-up do not grow the pool.
  for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { loop(false); });
}

ThreadPool::~ThreadPool() {
  std::unique_lock lock(mutex_);
  stopping_ = true;
  ready_.notify_all();
  lock.unlock();
  for (auto& t : threads_) t.join();
  lock.lock();
  extras_done_.wait(lock, [this] { return extras_ == 0; });
}

std::expected<void, std::string> ThreadPool::post(std::function<void()> work) {
  std::lock_guard lock(mutex_);
  queue_.push_back(std::move(work));
  // Idle threads not yet woken each take one queued item; start a thread for the rest, up to the limit.
  if (idle_ < queue_.size() && threads_.size() + extras_ < limit_) {
    ++extras_;
    ++idle_;
    try {
      start_([this] { loop(true); });
    } catch (const std::exception& e) {
      --extras_;
      --idle_;
      if (idle_ < queue_.size()) {
        queue_.pop_back();
        return std::unexpected(std::string("could not start a thread: ") + e.what());
      }
    }
  }
  ready_.notify_one();
  return {};
}

std::size_t ThreadPool::thread_count() {
  std::lock_guard lock(mutex_);
  return threads_.size() + extras_;
}

void ThreadPool::loop(bool extra) {
  core::set_thread_name(name_);
  const auto has_work = [this] { return stopping_ || !queue_.empty(); };
  std::unique_lock lock(mutex_);
  for (;;) {
    const bool woken = extra ? ready_.wait_for(lock, idle_limit_, has_work) : (ready_.wait(lock, has_work), true);
    --idle_;
    if (!woken || queue_.empty()) {
      if (extra && --extras_ == 0) extras_done_.notify_all();
      return;
    }
    std::function<void()> work = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    // A task that throws is a fatal error of the process, as in any thread entry.
    core::guard_thread_entry([&] { work(); });
    work = nullptr;
    lock.lock();
    ++idle_;
  }
}

Runtime::Runtime(std::size_t workers, std::size_t blocking, std::size_t blocking_limit, ThreadStarter start)
    : workers_("board-worker", workers),
      blocking_("board-blocking", blocking, blocking_limit, std::chrono::seconds(10), std::move(start)) {}

// The worker pool is fixed: a post there only queues.
void Runtime::spawn(std::function<void()> task) { (void)workers_.post(std::move(task)); }

Runtime& Runtime::global() {
  static Runtime* runtime = new Runtime();  // never destroyed: threads may outlive main
  return *runtime;
}

}  // namespace board::shell
