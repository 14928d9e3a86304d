#pragma once
// Writes one crash file per fatal error under $HOME/.orlim/crash, then runs
// the hook it replaced. The page drains these files later.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "core/fatal.hpp"
#include "core/json.hpp"

namespace board::app {

// "{ms since the epoch}-{count}.json"; a time before the epoch counts as 0.
std::string crash_file_name(std::chrono::system_clock::time_point when, std::uint64_t count);

// The crash record: location, message, thread, version, in that order.
OrderedJson crash_record(const core::FatalInfo& info);

// Writes the record below `home`/.orlim/crash, taking the next crash count.
// Returns the file's path when it was written; every failure gives none.
std::optional<std::filesystem::path> write_crash_file(const core::FatalInfo& info, const std::filesystem::path& home,
                                                      std::chrono::system_clock::time_point when);

// Writes the crash file when HOME is set and not empty, then always calls `previous`.
void crash_report_hook(const core::FatalHook& previous, const core::FatalInfo& info);

// Puts crash_report_hook in front of the current fatal-error hook.
void install_crash_hook();

}  // namespace board::app
