#pragma once
// Switches for the suites and for developers, read once at start-up. A build
// for operators has none of them.
#include <chrono>
#include <optional>
#include <string>

namespace board::shell {

// Web view automation, asked for by a WebDriver (WEBKIT_INSPECTOR_SERVER). A
// build for operators never allows it and clears the inspector server
// variables, so call this before the web engine reads them.
bool automation_requested();
// The web inspector (ORLIM_BOARD_DEVTOOLS).
bool inspector_requested();
// End-to-end tests start each board with fresh storage; the keys in
// ORLIM_BOARD_TEST_STORAGE_SEED (a JSON object of strings) are stored before
// the page runs by the script this gives.
std::optional<std::string> storage_seed();
// End-to-end tests of hung programs shorten every program run's time limit
// to ORLIM_BOARD_TEST_PROGRAM_TIME_LIMIT_MS (a whole number of milliseconds).
std::optional<std::chrono::milliseconds> program_time_limit_cap();

}  // namespace board::shell
