/*
 * Fetches one address with a blocking GET and hands the body to the caller's callbacks in pieces
 * of at most 64 KiB. Each turn of the loop is one request: the address passes the policy, the
 * message is sent, and a redirect only sets the address for the next turn. After a 200 answer,
 * `started` runs once and `chunk` once for each piece read. Pieces are delivered as they arrive,
 * so a caller may already hold part of a body when an error comes back.
 */
#include "shell/updater/http_get.hpp"

#include <libsoup/soup.h>

#include <memory>

#include "core/version.hpp"
#include "shell/updater/url_policy.hpp"

namespace board::shell::updater {

namespace {

// Drops one GObject reference, so early returns and redirect hops release the session, message and
// stream they own.
struct GObjectUnref {
  void operator()(gpointer p) const { g_object_unref(p); }
};
template <class T>
using GPtr = std::unique_ptr<T, GObjectUnref>;

struct GErrorFree {
  void operator()(GError* e) const { g_error_free(e); }
};
using ErrorPtr = std::unique_ptr<GError, GErrorFree>;

constexpr int kMaxRedirects = 10;

// Other 3xx codes, such as 304, are not followed; http_get reports them like any status that is
// not 200.
bool is_redirect(guint status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The redirect target, resolved against the address it came from.
std::optional<std::string> redirect_target(SoupMessage* msg) {
  const char* location = soup_message_headers_get_one(soup_message_get_response_headers(msg), "Location");
  if (!location) return std::nullopt;
  // A relative target such as /b/pkg keeps the scheme and host of the message's address. The
  // result is a new reference, and g_uri_to_string allocates as well, so both are freed once the
  // text is copied.
  GUri* resolved = g_uri_parse_relative(soup_message_get_uri(msg), location, static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS), nullptr);
  if (!resolved) return std::nullopt;
  char* text = g_uri_to_string(resolved);
  std::string out(text);
  g_free(text);
  g_uri_unref(resolved);
  return out;
}

}  // namespace

std::expected<void, std::string> http_get(const std::string& url, const HttpGetOptions& options,
                                          const HttpGetSink& sink) {
  const std::string agent = std::string("Orlim/") + core::kVersion;
  // The timeout bounds each wait on the socket, not the whole download.
  GPtr<SoupSession> session(soup_session_new_with_options("timeout", options.timeout_seconds, "user-agent",
                                                          agent.c_str(), nullptr));
  // No transparent decompression: the bytes counted and verified are the bytes sent.
  soup_session_remove_feature_by_type(session.get(), SOUP_TYPE_CONTENT_DECODER);
  // Changes with each hop, while `url` keeps the address first asked for.
  std::string address = url;
  for (int hop = 0;; ++hop) {
    if (auto ok = check_update_url(address, options.allow_loopback_http); !ok) return std::unexpected(ok.error());
    GPtr<SoupMessage> msg(soup_message_new("GET", address.c_str()));
    if (!msg) return std::unexpected("not a valid update address: " + address);
    // Redirects are followed here, so that each target passes the policy first.
    soup_message_add_flags(msg.get(), SOUP_MESSAGE_NO_REDIRECT);
    GError* raw = nullptr;
    GPtr<GInputStream> in(soup_session_send(session.get(), msg.get(), nullptr, &raw));
    ErrorPtr error(raw);
    if (!in) return std::unexpected("could not reach " + address + ": " + (error ? error->message : "unknown error"));

    const guint status = soup_message_get_status(msg.get());
    if (is_redirect(status)) {
      auto next = redirect_target(msg.get());
      if (!next) return std::unexpected("the update server sent a redirect without a valid target");
      // `hop` starts at 0, so a redirect in answer to the tenth request (hop 9) ends the fetch; at
      // most nine are followed.
      if (hop + 1 >= kMaxRedirects) return std::unexpected("too many redirects fetching " + url);
      address = *next;
      continue;
    }
    if (status != SOUP_STATUS_OK)
      return std::unexpected("the update server answered HTTP " + std::to_string(status) + " for " + address);

    SoupMessageHeaders* headers = soup_message_get_response_headers(msg.get());
    std::optional<std::uint64_t> length;
    // A chunked answer announces no length. `length` then stays empty, and only the running count
    // below limits the body.
    if (soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CONTENT_LENGTH)
      length = static_cast<std::uint64_t>(soup_message_headers_get_content_length(headers));
    if (length && *length > options.max_bytes)
      return std::unexpected("the answer from " + address + " is too large (" + std::to_string(*length) + " bytes)");
    if (sink.started) sink.started(length);

    std::string buffer(64 * 1024, '\0');
    std::size_t total = 0;
    for (;;) {
      // GLib wants the error slot null before each call; `read_error` takes over whatever the call
      // puts there.
      raw = nullptr;
      const gssize n = g_input_stream_read(in.get(), buffer.data(), buffer.size(), nullptr, &raw);
      ErrorPtr read_error(raw);
      if (n < 0)
        return std::unexpected("the download from " + address + " broke off: " +
                               (read_error ? read_error->message : "unknown error"));
      if (n == 0) break;
      total += static_cast<std::size_t>(n);
      // Checked before the piece is passed on, so the sink never gets more than max_bytes. With
      // the default limit of 0, any non-empty body is refused.
      if (total > options.max_bytes) return std::unexpected("the answer from " + address + " is too large");
      if (sink.chunk) sink.chunk(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
    }
    // A connection that closes early can look like a normal end of stream; the announced length
    // tells the two apart.
    if (length && total < *length)
      return std::unexpected("the download from " + address + " ended early (" + std::to_string(total) + " of " +
                             std::to_string(*length) + " bytes)");
    return {};
  }
}

// Leaves `started` empty and gathers the pieces; on an error the part collected so far is dropped.
std::expected<std::string, std::string> http_get_text(const std::string& url, const HttpGetOptions& options) {
  std::string body;
  auto ok = http_get(url, options, {nullptr, [&](std::string_view c) { body.append(c); }});
  if (!ok) return std::unexpected(ok.error());
  return body;
}

}  // namespace board::shell::updater
