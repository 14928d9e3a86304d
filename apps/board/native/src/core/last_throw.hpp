#pragma once
// What a throw-site recorder keeps of the last throw of each thread: the thrown
// object (to tell it from older exceptions) and the stack at the throw.
#include <cstring>
#include <exception>

namespace board::core {

inline constexpr int kMaxThrowFrames = 32;

struct LastThrow {
  void* object = nullptr;
  void* frames[kMaxThrowFrames];
  int depth = 0;
};

inline void* thrown_object_of(const std::exception_ptr& error) {
  // libstdc++'s exception_ptr is one pointer to the thrown object, the same
  // pointer the throw hands to __cxa_throw.
  static_assert(sizeof(std::exception_ptr) == sizeof(void*));
  void* raw = nullptr;
  std::memcpy(&raw, static_cast<const void*>(&error), sizeof raw);
  return raw;
}

}  // namespace board::core
