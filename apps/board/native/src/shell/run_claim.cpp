/*
 * Keeps a process-wide set of the names in use, under one mutex: claim_run adds a name or refuses,
 * and release removes it.
 */
#include "shell/run_claim.hpp"

#include <mutex>
#include <set>

namespace board::shell {

namespace {

std::mutex claims_mutex;
std::set<std::string, std::less<>> held;

}  // namespace

void RunClaim::release() {
  std::lock_guard lock(claims_mutex);
  // A repeated release must not erase a name that a later run has since claimed.
  if (released_) return;
  released_ = true;
  held.erase(name_);
}

std::expected<std::shared_ptr<RunClaim>, std::string> claim_run(std::string_view name, std::string_view busy) {
  std::lock_guard lock(claims_mutex);
  if (!held.emplace(name).second) return std::unexpected(std::string(busy));
  return std::make_shared<RunClaim>(std::string(name));
}

}  // namespace board::shell
