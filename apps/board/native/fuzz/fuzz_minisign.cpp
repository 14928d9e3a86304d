// Minisign key and signature files: the first byte picks what the rest is.
// A signature is checked against a fixed key, so parsing runs to the end.
#include <sodium.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "shell/updater/minisign.hpp"

namespace {

const char kKey[] = "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgMDEwMTAxMDEwMTAxMDEwMQpSV1FCQVFFQkFRRUJBUUlDQWdJQ0FnSUNBZ0lDQWdJQ0FnSUNBZ0lDQWdJQ0FnSUNBZ0lDQWdJQwo=";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace board::shell::updater;
  if (size == 0) return 0;
  static const bool ready = sodium_init() >= 0;
  if (!ready) std::abort();
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 3) {
    case 0: {
      if (auto bytes = decode_base64(rest)) (void)bytes->size();
      break;
    }
    case 1: (void)parse_public_key(rest); break;
    default: {
      static const auto key = parse_public_key(kKey);
      const PublicKey any{};
      const auto cut = rest.find('\n');
      const auto payload = cut == std::string_view::npos ? std::string_view() : rest.substr(0, cut);
      const auto signature = cut == std::string_view::npos ? rest : rest.substr(cut + 1);
      if (verify_signature(key ? *key : any, payload, signature)) std::abort();  // no key signs fuzz input
    }
  }
  return 0;
}
