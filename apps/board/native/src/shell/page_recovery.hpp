#pragma once
// What a window host does when its page's web process ends under it: load the
// page again, a few times a minute at most, then stop and let the operator
// reload by hand. Host-neutral: the host passes the time and draws the result.
#include <chrono>
#include <cstddef>
#include <deque>
#include <string>

namespace board::shell {

enum class PageEnd { crashed, memory_limit, ended_by_host };

struct PageRecoveryLimits {
  std::size_t reloads = 3;  // within one window of time
  std::chrono::steady_clock::duration window = std::chrono::seconds(60);
};

class PageRecovery {
 public:
  using Clock = std::chrono::steady_clock;
  enum class Action { reload, give_up };
  struct Decision {
    Action action;
    std::size_t ends;  // the page's ends within the window, this one counted
  };

  explicit PageRecovery(PageRecoveryLimits limits = {}) : limits_(limits) {}

  Decision on_ended(Clock::time_point now);
  // A load the recovery started failed: the host gives up (true) and says so.
  bool on_load_failed();
  void on_loaded() { reloading_ = false; }
  // The operator asked for the page again: the count starts afresh.
  void on_operator_reload();

 private:
  PageRecoveryLimits limits_;
  std::deque<Clock::time_point> ends_;
  bool reloading_ = false;
};

const char* page_end_text(PageEnd why);
// The board's log line and the window's words for each outcome.
std::string page_end_log(PageEnd why, const PageRecovery::Decision& d);
std::string page_given_up_text(PageEnd why, std::size_t ends);
std::string page_load_failed_text(const std::string& error);

}  // namespace board::shell
