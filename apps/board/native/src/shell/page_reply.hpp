#pragma once
// A call's answer as the host hands it to the page, made on the thread that
// answers (a worker's for a long one), so the window's thread only hands it over.
#include <string>

#include "core/ipc.hpp"

namespace board::shell {

struct PageReply {
  bool failed = false;
  // The failure's text, or the reply's JSON text; both valid UTF-8.
  std::string text;
};

PageReply page_reply(const core::Reply& result);

}  // namespace board::shell
