/*
 * Counts how often a page ended within a sliding window of time, chooses between another load and
 * giving up, and words the outcome. The host reports each end to on_ended, then the fate of the
 * load it started to on_loaded or on_load_failed. A reload by the operator empties the count.
 */
#include "shell/page_recovery.hpp"

namespace board::shell {

PageRecovery::Decision PageRecovery::on_ended(Clock::time_point now) {
  while (!ends_.empty() && now - ends_.front() >= limits_.window) ends_.pop_front();
  // Counted after the old ends are dropped: with the default limits, a fourth end inside 60
  // seconds gives up.
  ends_.push_back(now);
  if (ends_.size() > limits_.reloads) {
    reloading_ = false;
    return {Action::give_up, ends_.size()};
  }
  reloading_ = true;
  return {Action::reload, ends_.size()};
}

// Clears the flag as it reads it, so one recovery load yields true at most once.
bool PageRecovery::on_load_failed() {
  const bool was = reloading_;
  reloading_ = false;
  return was;
}

void PageRecovery::on_operator_reload() {
  ends_.clear();
  reloading_ = false;
}

const char* page_end_text(PageEnd why) {
  switch (why) {
    case PageEnd::crashed: return "its web process crashed";
    case PageEnd::memory_limit: return "its web process went over its memory limit";
    case PageEnd::ended_by_host: return "its web process was ended";
  }
  return "its web process ended";
}

std::string page_end_log(PageEnd why, const PageRecovery::Decision& d) {
  std::string line = std::string("board: the page stopped: ") + page_end_text(why) + " (" + std::to_string(d.ends) +
                     (d.ends == 1 ? " time" : " times") + " in the last minute); ";
  line += d.action == PageRecovery::Action::reload ? "loading it again" : "not loading it again on its own";
  return line;
}

std::string page_given_up_text(PageEnd why, std::size_t ends) {
  return std::string("The board's page stopped: ") + page_end_text(why) + ". It stopped " + std::to_string(ends) +
         " times in the last minute, so it is not loaded again on its own.";
}

std::string page_load_failed_text(const std::string& error) {
  return "The board's page stopped and could not be loaded again: " + error;
}

}  // namespace board::shell
