#include "shell/runtime.hpp"

#include "shell/fatal.hpp"

namespace board::shell {

ThreadPool::ThreadPool(std::string name, std::size_t threads) : name_(std::move(name)) {
  for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { loop(); });
}

ThreadPool::~ThreadPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  ready_.notify_all();
  for (auto& t : threads_) t.join();
}

void ThreadPool::post(std::function<void()> work) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(work));
  }
  ready_.notify_one();
}

void ThreadPool::loop() {
  set_thread_name(name_);
  for (;;) {
    std::function<void()> work;
    {
      std::unique_lock lock(mutex_);
      ready_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;
      work = std::move(queue_.front());
      queue_.pop_front();
    }
    // A task that throws is a fatal error of the process, as in any thread entry.
    guard_thread_entry([&] { work(); });
  }
}

Runtime::Runtime(std::size_t workers, std::size_t blocking)
    : workers_("board-worker", workers), blocking_("board-blocking", blocking) {}

void Runtime::spawn(std::function<void()> task) { workers_.post(std::move(task)); }

Runtime& Runtime::global() {
  static Runtime* runtime = new Runtime();  // never destroyed: threads may outlive main
  return *runtime;
}

}  // namespace board::shell
