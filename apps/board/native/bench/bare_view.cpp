// A bare WebKitGTK window that serves dist/ straight from disk over a plain
// custom scheme (no table, no compression, no bridge), controllable by
// WebDriver like the board. Its one message handler answers every message at
// once: the yardstick for the board's IPC round trip. Only for benchmarks.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <cstring>
#include <string>

// Both are file-level because the C callbacks below capture nothing: serve reads dist, and the
// create-web-view handler returns view.
static WebKitWebView* view;
static std::string dist;

static const char* mime_for(const std::string& p) {
  // The length test comes first because the subtraction would wrap for a shorter path: "a.js" has
  // 4 characters against 5 in ".html", and compare would throw out_of_range.
  auto ends = [&](const char* s) { return p.size() >= strlen(s) && p.compare(p.size() - strlen(s), strlen(s), s) == 0; };
  if (ends(".html")) return "text/html";
  if (ends(".js")) return "text/javascript";
  if (ends(".css")) return "text/css";
  if (ends(".woff2")) return "font/woff2";
  return "application/octet-stream";
}

static void serve(WebKitURISchemeRequest* request, gpointer) {
  std::string path = webkit_uri_scheme_request_get_path(request);
  // The root has no file of its own, so it gets the start page. Other paths are appended as they
  // are: dist "/d" with "/a.js" reads "/d/a.js".
  if (path == "/" || path.empty()) path = "/index.html";
  const std::string file = dist + path;
  gchar* contents = nullptr;
  gsize length = 0;
  GError* error = nullptr;
  // A file that cannot be read fails this one request with GLib's error; the window keeps running.
  if (!g_file_get_contents(file.c_str(), &contents, &length, &error)) {
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  // The stream takes over the buffer and releases it with g_free, so contents must not be freed
  // here as well.
  GInputStream* stream = g_memory_input_stream_new_from_data(contents, static_cast<gssize>(length), g_free);
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(length), mime_for(path));
  // The request holds its own reference while the body is read; this drops ours.
  g_object_unref(stream);
}

int main(int argc, char** argv) {
  if (const char* env = std::getenv("BARE_VIEW_DIST")) dist = env;
  gtk_init(&argc, &argv);
  WebKitWebContext* context = webkit_web_context_new_ephemeral();
  // Both registrations concern the scheme's standing with the page: it counts as a secure context,
  // and cross-origin rules accept requests to it.
  webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context), "bare");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(webkit_web_context_get_security_manager(context), "bare");
  webkit_web_context_register_uri_scheme(context, "bare", serve, nullptr, nullptr);
  // Automation is switched on only when this variable is set; the same flag must reach the view at
  // construction, since the property cannot change later.
  const bool automation = std::getenv("WEBKIT_INSPECTOR_SERVER") != nullptr;
  if (automation) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* s, gpointer) {
                       // WebDriver asks for a view once its session starts. It gets the existing
                       // window's view, not a new one, which is set by then because signals arrive
                       // while gtk_main runs.
                       g_signal_connect(s, "create-web-view",
                                        G_CALLBACK(+[](WebKitAutomationSession*, gpointer) { return view; }), nullptr);
                     }),
                     nullptr);
  }
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // Connected before the handler name is registered, so no message can arrive without a receiver.
  g_signal_connect(content, "script-message-with-reply-received::bareIpc",
                   G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer) {
                     JSCValue* answer = jsc_value_new_string(jsc_value_get_context(value), "{\"ok\":true}");
                     webkit_script_message_reply_return_value(reply, answer);
                     g_object_unref(answer);
                     // TRUE tells WebKit that the reply is taken care of.
                     return TRUE;
                   }),
                   nullptr);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "bareIpc", nullptr);
  view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content,
                                      "is-controlled-by-automation", automation ? TRUE : FALSE, nullptr));
  g_object_unref(content);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 832);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  // A page closing itself destroys the window, whose destroy signal then ends gtk_main and with it
  // the program.
  g_signal_connect(view, "close", G_CALLBACK(+[](WebKitWebView*, gpointer w) { gtk_widget_destroy(GTK_WIDGET(w)); }),
                   window);
  webkit_web_view_load_uri(view, "bare://localhost/index.html");
  gtk_widget_show_all(window);
  gtk_main();
}
