/*
 * Guards and parses JSON text. The nesting check is a plain scan of the raw characters, so it
 * costs no recursion and runs ahead of the parser. During the parse, a callback keeps a stack of
 * the open containers and notes repeated keys. Bad text comes back as an error string, whereas a
 * repeated key is no error here: it is listed beside the value for the caller to judge.
 */
#include "core/json_reader.hpp"

#include <set>

namespace board::core {

bool json_depth_within(std::string_view text, int limit) {
  int depth = 0;
  bool in_string = false, escaped = false;
  for (char c : text) {
    if (in_string) {
      // In "a\"]" the escaped quote does not close the string, so the bracket after it is not
      // counted.
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') in_string = false;
      continue;
    }
    if (c == '"') in_string = true;
    else if (c == '[' || c == '{') {
      // With a limit of 1, "[[" fails at its second bracket, where depth becomes 2.
      if (++depth > limit) return false;
    } else if ((c == ']' || c == '}') && depth > 0) {
      // A stray closing bracket at depth 0 is ignored; a negative depth would let later nesting
      // exceed the limit.
      --depth;
    }
  }
  return true;
}

std::expected<ReadJson, std::string> read_json(std::string_view text, int max_depth) {
  // The parser takes a NUL byte for the end of the text, which would let
  // anything after it pass; JSON holds none outside an escape.
  if (text.contains('\0')) return std::unexpected("the text is not valid JSON");
  if (!json_depth_within(text, max_depth))
    return std::unexpected("JSON nested deeper than " + std::to_string(max_depth) + " levels is refused");
  // One open container. Arrays get a frame too, so that each end event pops its own start.
  struct Frame {
    bool object;
    std::set<std::string> keys;
    std::string key;
  };
  std::vector<Frame> frames;
  ReadJson out;
  out.value = Json::parse(
      text.begin(), text.end(),
      [&](int, Json::parse_event_t event, Json& parsed) {
        switch (event) {
          case Json::parse_event_t::object_start: frames.push_back({true, {}, {}}); break;
          case Json::parse_event_t::array_start: frames.push_back({false, {}, {}}); break;
          case Json::parse_event_t::object_end:
          case Json::parse_event_t::array_end:
            if (!frames.empty()) frames.pop_back();
            break;
          case Json::parse_event_t::key:
            if (!frames.empty() && parsed.is_string()) {
              Frame& top = frames.back();
              // Set before the duplicate test, so the path ends in the repeated key:
              // {"a":[{"b":1,"b":2}]} reports a, b.
              top.key = parsed.get_ref<const std::string&>();
              if (!top.keys.insert(top.key).second) {
                std::vector<std::string> path;
                for (const auto& f : frames)
                  if (f.object) path.push_back(f.key);
                out.duplicates.push_back(std::move(path));
              }
            }
            break;
          case Json::parse_event_t::value: break;
        }
        // Returning false would drop the value from the result.
        return true;
      },
      false);
  if (out.value.is_discarded()) return std::unexpected("the text is not valid JSON");
  return out;
}

std::string json_text(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

}  // namespace board::core
