// The single-instance hand-over as a second launch (or anyone of the same
// user) sends it: decoding never fails hard, and what it accepts survives a
// round trip through the sender's encoding unchanged.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "shell/single_instance.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto launch = board::shell::decode_second_launch(text);
  if (!launch) return 0;
  auto again = board::shell::decode_second_launch(board::shell::encode_second_launch(*launch));
  if (!again || !(*again == *launch)) std::abort();
  return 0;
}
