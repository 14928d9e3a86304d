#pragma once
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

namespace board {
using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

namespace core {

// Replies whose keys must keep their written order (Json sorts its keys)
// travel as their compact text in a binary value of this subtype; the host
// writes that text as it is.
inline constexpr std::uint64_t kOrderedTextSubtype = 0x4f;

inline Json ordered_reply(const OrderedJson& value) {
  const std::string text = value.dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
  return Json::binary(Json::binary_t::container_type(text.begin(), text.end()), kOrderedTextSubtype);
}

inline bool is_ordered_reply(const Json& value) {
  return value.is_binary() && value.get_binary().has_subtype() && value.get_binary().subtype() == kOrderedTextSubtype;
}

// The reply as the page receives it: compact JSON text, bytes that are not UTF-8 repaired.
inline std::string reply_text(const Json& value) {
  if (!is_ordered_reply(value)) return value.dump(-1, ' ', false, Json::error_handler_t::replace);
  const auto& bytes = value.get_binary();
  return std::string(bytes.begin(), bytes.end());
}

// The reply as a value, its key order given up.
inline Json reply_value(const Json& value) { return is_ordered_reply(value) ? Json::parse(reply_text(value)) : value; }

}  // namespace core
}  // namespace board
