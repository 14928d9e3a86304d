#pragma once
// Scripts a window host runs in the page: events and channel messages for the
// bridge, and the storage seed of the end-to-end tests.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.hpp"

namespace board::shell {

std::string event_script(std::string_view event, const Json& payload);
std::string channel_script(std::uint64_t channel, const Json& message);

// Stores each string member of `seed` (a JSON object) before the page runs,
// unless the page already holds that key; none when `seed` is not an object.
std::optional<std::string> storage_seed_script(std::string_view seed);

}  // namespace board::shell
