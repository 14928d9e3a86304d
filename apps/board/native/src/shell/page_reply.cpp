/*
 * Turns a reply into a failure flag and text, passing errors through valid_utf8_text.
 */
#include "shell/page_reply.hpp"

#include "shell/utf8_text.hpp"

namespace board::shell {

PageReply page_reply(const core::Reply& result) {
  if (!result) return {true, valid_utf8_text(result.error())};
  return {false, core::reply_text(*result)};
}

}  // namespace board::shell
