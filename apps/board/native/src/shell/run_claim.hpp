#pragma once
// One run at a time of a command that installs or changes the system: while
// one holds its name, another start is refused with the command's own text.
#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace board::shell {

class RunClaim {
 public:
  explicit RunClaim(std::string name) : name_(std::move(name)) {}
  ~RunClaim() { release(); }
  RunClaim(const RunClaim&) = delete;
  RunClaim& operator=(const RunClaim&) = delete;

  // Lets the next start in; the first call counts, as does dropping the claim.
  void release();

 private:
  std::string name_;
  bool released_ = false;
};

// The claim on `name`, or `busy` while another run holds it. Any thread.
std::expected<std::shared_ptr<RunClaim>, std::string> claim_run(std::string_view name, std::string_view busy);

}  // namespace board::shell
