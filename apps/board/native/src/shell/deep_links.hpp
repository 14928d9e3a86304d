#pragma once
// The deep-link plug-in's state: the current link, first the one the board
// was started with, then the last one a second launch handed over (so a
// reload of the page routes to that one, not to the start-up link).
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace board::shell {

class DeepLinks {
 public:
  explicit DeepLinks(std::vector<std::string> startup) : current_(std::move(startup)) {}

  std::vector<std::string> current() const {
    std::lock_guard lock(mutex_);
    return current_;
  }
  void set_current(std::vector<std::string> links) {
    std::lock_guard lock(mutex_);
    current_ = std::move(links);
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> current_;
};

}  // namespace board::shell
