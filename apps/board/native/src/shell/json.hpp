#pragma once
#include <nlohmann/json.hpp>

namespace board {
using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;
}  // namespace board
