// The Linux window host: one GTK window with a WebKitGTK view that loads the
// embedded assets over the app's own URI scheme and talks to the router.
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>

#include "core/version.hpp"
#include "host/window_icon.hpp"
#include "shell/asset_headers.hpp"
#include "shell/asset_pack.hpp"
#include "shell/builder.hpp"
#include "shell/executable.hpp"
#include "shell/bridge_script.hpp"
#include "shell/fs_scope.hpp"
#include "shell/host_paths.hpp"
#include "shell/host_switches.hpp"
#include "shell/ipc_message.hpp"
#include "shell/page_reply.hpp"
#include "core/json.hpp"
#include "shell/main_loop.hpp"
#include "shell/navigation.hpp"
#include "shell/page_recovery.hpp"
#include "shell/page_scripts.hpp"
#include "shell/runtime.hpp"
#include "shell/single_instance.hpp"
#include "shell/utf8_text.hpp"

namespace board::host {

namespace fs = std::filesystem;

namespace {

// The work area every monitor offers, the smallest of each side (0 when none
// is known): a window within it fits on whichever monitor it is shown.
shell::WindowSize smallest_work_area() {
  // With no display the loop runs zero times and the area stays unset. Width and height are
  // reduced separately, so work areas of 1920x1040 and 1280x1400 give 1280x1040, a size that
  // neither monitor has but both can hold.
  GdkDisplay* display = gdk_display_get_default();
  shell::WindowSize area;
  for (int i = 0, n = display ? gdk_display_get_n_monitors(display) : 0; i < n; ++i) {
    GdkRectangle work{};
    gdk_monitor_get_workarea(gdk_display_get_monitor(display, i), &work);
    // Skipping empty work areas keeps 0 free to mean "nothing measured yet" in the two lines
    // below.
    if (work.width <= 0 || work.height <= 0) continue;
    // The first usable monitor is taken as it is; a plain minimum against the initial 0 would stay
    // 0 for good.
    area.width = area.width == 0 ? work.width : std::min(area.width, work.width);
    area.height = area.height == 0 ? work.height : std::min(area.height, work.height);
  }
  return area;
}

// Runs at document start in the top frame, before any script of the page.
void add_page_script(WebKitUserContentManager* content, const char* source) {
  // The two null lists put no limit on the page addresses the script runs in. Only the frame
  // choice narrows it: frames nested in the page do not get it.
  WebKitUserScript* script = webkit_user_script_new(source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  // The content manager holds its own reference, so the one from the constructor is dropped here.
  webkit_user_script_unref(script);
}

// One object plays three parts: the app that owns the loop, the handle given to the router and the
// setup code, and the main window. `init` builds everything, `run` blocks in the GTK loop, and the
// static callbacks get back to the object through the raw pointer they were connected with. The
// object must therefore keep its address and outlive the loop.
class GtkApp final : public shell::App, public core::AppHandle, public core::MainWindow {
 public:
  // Only work that needs no display happens here; whatever can fail is left to `init`, which can
  // return an error. The content security policy is built once and sent with each asset served
  // later.
  explicit GtkApp(shell::HostParts parts) : parts_(std::move(parts)) {
    scope_ = std::make_unique<shell::FsScope>(shell::FsScope::standard(shell::scope_home()));
    csp_ = shell::content_security_policy(*parts_.context.assets, parts_.context.connect_origins);
  }

  ~GtkApp() override = default;

  // Both error returns come before any GTK or WebKit handler is connected, so an app dropped after
  // a failure leaves no GTK callback pointing at it.
  std::expected<void, std::string> init() {
    const auto& config = parts_.context.config;
    if (config.windows.empty()) return std::unexpected("no window configured");
    // Only the first configured window is opened; further entries are not read here.
    const shell::WindowConfig& wc = config.windows.front();
    // The claim is made before the display is opened or a WebKit folder is set up. The callback
    // passes this app as the handle, and does nothing when no `second_instance` was supplied.
    if (parts_.single_instance)
      shell::claim_single_instance(listener_, shell::single_instance_socket_path(config.identifier), parts_.args,
                            [this](shell::SecondLaunch launch) {
                              if (parts_.second_instance) parts_.second_instance(*this, launch.args, launch.cwd);
                            });
    // Unlike `gtk_init`, the checking form returns when no display can be opened instead of ending
    // the process, so the caller can report the error.
    if (!gtk_init_check(nullptr, nullptr)) return std::unexpected("could not open a display");
    if (wc.dark) g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", TRUE, nullptr);

    // Read (and, for operators, cleared) before the web context exists, which is when WebKit looks.
    automation_ = shell::automation_requested();
    const shell::WebViewFolders folders = shell::webview_folders(config.identifier);
    // The folders are fixed when the manager is constructed, and the context takes the manager at
    // its own construction, hence the order: folders, manager, context, then the view.
    WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
        "base-data-directory", folders.data.c_str(), "base-cache-directory", folders.cache.c_str(), nullptr);
    context_ = webkit_web_context_new_with_website_data_manager(manager);
    g_object_unref(manager);

    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
    const std::string scheme(shell::kAppScheme);
    // Registered as secure, the app's scheme is treated like https for features limited to secure
    // contexts and for mixed content; the CORS registration lets requests to it follow the
    // cross-origin rules. Both must be in place before the first page is loaded.
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
    webkit_web_context_register_uri_scheme(context_, scheme.c_str(), &GtkApp::on_scheme_request, this, nullptr);

    if (automation_) {
      webkit_web_context_set_automation_allowed(context_, TRUE);
      g_signal_connect(context_, "automation-started", G_CALLBACK(&GtkApp::on_automation_started), this);
    }

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    // Scripts run in the order they are added, so the bridge is there before the optional storage
    // seed runs.
    add_page_script(content, shell::kBridgeScript);
    if (auto seed = shell::storage_seed()) add_page_script(content, seed->c_str());
    // The handler is connected before the name is registered, so no message can arrive with nobody
    // listening. The part after "::" must equal the name registered on the next line, or the
    // signal never reaches `on_ipc`.
    g_signal_connect(content, "script-message-with-reply-received::orlimIpc", G_CALLBACK(&GtkApp::on_ipc), this);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "orlimIpc", nullptr);

    // These three properties can only be set at construction, which is why the view comes from
    // `g_object_new` with all of them at once.
    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager",
                                         content, "is-controlled-by-automation", automation_ ? TRUE : FALSE,
                                         nullptr));
    g_object_unref(content);
    // Seen until the page paints its own background, which avoids a white flash at the start. The
    // fractions are about 14, 16 and 20 of 255, a near-black blue.
    GdkRGBA background{0.055, 0.063, 0.078, 1.0};
    webkit_web_view_set_background_color(view_, &background);
    WebKitSettings* settings = webkit_web_view_get_settings(view_);
    webkit_settings_set_enable_developer_extras(settings, shell::inspector_requested());
    // Scripts may not open windows without a user's action; `on_create` turns down the requests
    // that remain.
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    // The board draws text, tables and small icons: painting only what changed
    // costs a fraction of compositing the whole window for every frame, which is
    // what a live cell, a caret or a spinner would otherwise cost each second
    // (all of it on the CPU where GL is software).
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    g_signal_connect(view_, "decide-policy", G_CALLBACK(&GtkApp::on_decide_policy), this);
    g_signal_connect(view_, "create", G_CALLBACK(&GtkApp::on_create), this);
    g_signal_connect(view_, "web-process-terminated", G_CALLBACK(&GtkApp::on_web_process_terminated), this);
    g_signal_connect(view_, "load-failed", G_CALLBACK(&GtkApp::on_load_failed), this);
    g_signal_connect(view_, "load-changed", G_CALLBACK(&GtkApp::on_load_changed), this);
    // A page- or automation-initiated close ends the board like closing its window.
    g_signal_connect(view_, "close", G_CALLBACK(+[](WebKitWebView*, gpointer self) {
                       auto* app = static_cast<GtkApp*>(self);
                       // Destroying the window runs the "destroy" handler connected below, which
                       // clears `window_` and ends the loop. The test makes a close that comes
                       // after that do nothing.
                       if (app->window_) gtk_widget_destroy(GTK_WIDGET(app->window_));
                     }),
                     this);

    window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_title(window_, wc.title.c_str());
    // The minimum is fitted to the work area as well as the default size: GTK enforces the
    // minimum, so one larger than a monitor would push the window past its edges.
    const shell::WindowSize area = smallest_work_area();
    const shell::WindowSize size = shell::within_area({wc.width, wc.height}, area);
    const shell::WindowSize min = shell::within_area({wc.min_width, wc.min_height}, area);
    gtk_window_set_default_size(window_, size.width, size.height);
    set_window_icon(window_);
    GdkGeometry hints{};
    hints.min_width = min.width;
    hints.min_height = min.height;
    // The flag names the minimum as the only hint in use, so the zeros in the other fields of
    // `hints` have no effect.
    gtk_window_set_geometry_hints(window_, nullptr, &hints, GDK_HINT_MIN_SIZE);
    // The view and the notice share one box and both expand. Only one of them is visible at a
    // time, and that one fills the window.
    GtkWidget* body = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_pack_start(GTK_BOX(body), GTK_WIDGET(view_), TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(body), build_stopped_notice(), TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(window_), body);
    // A null `window_` is how the rest of the class learns that the window is gone: `main_window`
    // then gives null and the window calls return errors.
    g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                       static_cast<GtkApp*>(self)->window_ = nullptr;
                       gtk_main_quit();
                     }),
                     this);

    // Setup runs once the window and view exist but before the page is loaded, so what it prepares
    // is ready for the page's first call.
    if (parts_.setup) parts_.setup(*this);
    start_ = shell::start_address(wc.url);
    webkit_web_view_load_uri(view_, start_.c_str());
    // Shows the window, box and view in one go. The notice stays hidden because it has opted out
    // of show-all.
    gtk_widget_show_all(GTK_WIDGET(window_));
    return {};
  }

  // Blocks until the window is destroyed or `restart` quits the loop. The restart is made after
  // the loop has returned, not from inside one of its callbacks.
  int run() override {
    gtk_main();
    if (restart_requested_) shell::restart_executable();
    return 0;
  }

  // AppHandle
  void emit(std::string_view event, const Json& payload) override {
    // The script text is built before this call returns, so `payload` need not outlive it; only
    // the finished text travels to the main loop.
    run_script(shell::event_script(event, payload));
  }

  void send_channel(std::uint64_t channel, const Json& message) override {
    run_script(shell::channel_script(channel, message));
  }

  void run_on_main(std::function<void()> work) override { shell::post_to_main_loop(std::move(work)); }

  std::expected<fs::path, std::string> resource_dir() const override { return shell::resource_dir(); }

  shell::FsScope& fs_scope() override { return *scope_; }
  shell::Runtime& runtime() override { return shell::Runtime::global(); }
  // Callers must test for null, since the window can be destroyed while commands still hold the
  // app handle.
  core::MainWindow* main_window() override { return window_ ? this : nullptr; }

  void restart() override {
    // Flag and quit are posted together, the flag first, so `run` sees it as soon as the loop
    // ends. After an ordinary close it is still false and the process simply ends.
    shell::post_to_main_loop([this] {
      restart_requested_ = true;
      gtk_main_quit();
    });
  }

  // MainWindow
  std::expected<void, std::string> show() override {
    // After the "destroy" handler there is no widget left to act on, so this and the two calls
    // below report an error instead of handing GTK a null window.
    if (!window_) return std::unexpected("the main window is gone");
    gtk_widget_show(GTK_WIDGET(window_));
    return {};
  }
  std::expected<void, std::string> unminimize() override {
    if (!window_) return std::unexpected("the main window is gone");
    gtk_window_deiconify(window_);
    return {};
  }
  std::expected<void, std::string> set_focus() override {
    if (!window_) return std::unexpected("the main window is gone");
    gtk_window_present(window_);
    return {};
  }

 private:
  void run_script(std::string script) {
    // The text is moved into the posted work and so lives until the loop gets to it. The length of
    // -1 makes WebKit read up to the terminating zero, and without a callback the script's result
    // is dropped.
    shell::post_to_main_loop([this, script = std::move(script)] {
      if (view_) webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                                     nullptr);
    });
  }

  static void on_scheme_request(WebKitURISchemeRequest* request, gpointer self_ptr) {
    auto* self = static_cast<GtkApp*>(self_ptr);
    const char* path = webkit_uri_scheme_request_get_path(request);
    // A request without a path is served as "/".
    auto asset = shell::serve_asset(*self->parts_.context.assets, path ? path : "/");
    if (!asset) {
      // WebKit keeps its own copy of the error, so ours is freed straight after.
      GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, asset.error().c_str());
      webkit_uri_scheme_request_finish_error(request, error);
      g_error_free(error);
      return;
    }
    // WebKit reads the stream after this function has returned, so the body goes to a heap string.
    // The bytes point into that string without copying, and the free function deletes it when
    // their last reference is dropped.
    auto* body = new std::string(std::move(asset->body));
    GBytes* bytes = g_bytes_new_with_free_func(body->data(), body->size(),
                                               [](gpointer p) { delete static_cast<std::string*>(p); }, body);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
    webkit_uri_scheme_response_set_content_type(response, asset->content_type.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& field : shell::asset_response_headers(self->csp_, asset->content_type))
      soup_message_headers_append(headers, field.name.c_str(), field.value.c_str());
    // The response takes over the headers, which is why they are missing from the releases below.
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    // Only this function's references are given up: the response holds the stream, and the stream
    // holds the bytes, until WebKit has finished with them.
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
  }

  // Handles one call from the page. The message is parsed and handed to the router here, while the
  // answer may come long after this returns; TRUE tells WebKit that the reply is taken care of.
  static gboolean on_ipc(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                         gpointer self_ptr) {
    auto* self = static_cast<GtkApp*>(self_ptr);
    const char* uri = self->view_ ? webkit_web_view_get_uri(self->view_) : nullptr;
    // The reply and the script context must outlive this handler. Both references are given back
    // in the posted work below, so the scheme relies on each call being answered exactly once.
    webkit_script_message_reply_ref(reply);
    JSCContext* js = jsc_value_get_context(value);
    g_object_ref(js);
    core::ReplyChannel answer([reply, js](core::Reply result) {
      // The result is turned into text where the answer is given; only the WebKit part waits for
      // the main loop. A failed reply rejects the page's promise, and a good one resolves it with
      // a string.
      shell::post_to_main_loop([reply, js, out = shell::page_reply(result)] {
        if (out.failed) {
          webkit_script_message_reply_return_error_message(reply, out.text.c_str());
        } else {
          JSCValue* v = jsc_value_new_string(js, out.text.c_str());
          webkit_script_message_reply_return_value(reply, v);
          g_object_unref(v);
        }
        webkit_script_message_reply_unref(reply);
        g_object_unref(js);
      });
    });
    // A message that is not a string goes on as empty text, leaving `main_window_call` to accept
    // or refuse it.
    char* text = jsc_value_is_string(value) ? jsc_value_to_string(value) : nullptr;
    auto call = shell::main_window_call(text ? std::string_view(text) : std::string_view(), uri ? uri : "");
    g_free(text);
    if (!call) {
      answer.fail(call.error());
      return TRUE;
    }
    // From here on only the router's side can answer, as the channel has moved into the call.
    call->reply = std::move(answer);
    self->parts_.router->dispatch(std::move(*call), *self);
    return TRUE;
  }

  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer) {
    const shell::NavigationKind kind = type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION   ? shell::NavigationKind::navigation
                                : type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION ? shell::NavigationKind::new_window
                                                                                        : shell::NavigationKind::response;
    std::string target;
    // Response decisions are of another type with no navigation action, so the cast is made for
    // the other two kinds only and a response leaves `target` empty.
    if (kind != shell::NavigationKind::response) {
      auto* action =
          webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      target = uri ? uri : "";
    }
    // FALSE leaves the choice to WebKit; TRUE says it has been made here, by using or ignoring the
    // decision. A refusal leaves the switch and is logged before it is ignored.
    switch (shell::decide_navigation(kind, target)) {
      case shell::NavigationVerdict::engine_default:
        return FALSE;
      case shell::NavigationVerdict::allow:
        webkit_policy_decision_use(decision);
        return TRUE;
      case shell::NavigationVerdict::refuse:
        break;
    }
    shell::report_refused_navigation(target);
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }

  // Shown in the page's place when it is not loaded again on its own: plain
  // widgets, so nothing the page or the IPC sees changes.
  GtkWidget* build_stopped_notice() {
    notice_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
    gtk_widget_set_valign(notice_, GTK_ALIGN_CENTER);
    gtk_widget_set_halign(notice_, GTK_ALIGN_CENTER);
    notice_text_ = gtk_label_new("");
    gtk_label_set_line_wrap(GTK_LABEL(notice_text_), TRUE);
    gtk_label_set_max_width_chars(GTK_LABEL(notice_text_), 60);
    gtk_label_set_justify(GTK_LABEL(notice_text_), GTK_JUSTIFY_CENTER);
    GtkWidget* reload = gtk_button_new_with_label("Reload");
    gtk_widget_set_halign(reload, GTK_ALIGN_CENTER);
    g_signal_connect(reload, "clicked", G_CALLBACK(+[](GtkButton*, gpointer self) {
                       auto* app = static_cast<GtkApp*>(self);
                       // The recovery is told before the load starts, so the events of that load
                       // find it already in its new state.
                       app->recovery_.on_operator_reload();
                       std::fprintf(stderr, "board: the page is loaded again at the operator's request\n");
                       app->show_page();
                     }),
                     this);
    gtk_box_pack_start(GTK_BOX(notice_), notice_text_, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(notice_), reload, FALSE, FALSE, 0);
    // The order matters. Show-all first marks the label and button visible, then the box alone is
    // hidden, so showing the box later reveals all of it. The opt-out comes last because show-all
    // skips a widget that has it set.
    gtk_widget_show_all(notice_);
    gtk_widget_hide(notice_);
    gtk_widget_set_no_show_all(notice_, TRUE);
    return notice_;
  }

  // Loads the start address, not the page's last one, so a page that had moved elsewhere begins
  // again from the start.
  void show_page() {
    gtk_widget_hide(notice_);
    gtk_widget_show(GTK_WIDGET(view_));
    webkit_web_view_load_uri(view_, start_.c_str());
  }

  void show_stopped(const std::string& text) {
    // GTK labels accept only valid UTF-8, and the text can contain an error message from
    // elsewhere, so it is passed through `valid_utf8_text` first.
    gtk_label_set_text(GTK_LABEL(notice_text_), shell::valid_utf8_text(text).c_str());
    gtk_widget_hide(GTK_WIDGET(view_));
    gtk_widget_show(notice_);
  }

  static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self_ptr) {
    auto* self = static_cast<GtkApp*>(self_ptr);
    const shell::PageEnd why = reason == WEBKIT_WEB_PROCESS_CRASHED                   ? shell::PageEnd::crashed
                        : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? shell::PageEnd::memory_limit
                                                                             : shell::PageEnd::ended_by_host;
    // The recovery gets the time of this end and chooses between loading again and giving up. The
    // same decision is logged and then acted on, so the log matches what the operator sees.
    const auto decision = self->recovery_.on_ended(shell::PageRecovery::Clock::now());
    std::fprintf(stderr, "%s\n", shell::page_end_log(why, decision).c_str());
    if (decision.action == shell::PageRecovery::Action::reload)
      self->show_page();
    else
      self->show_stopped(shell::page_given_up_text(why, decision.ends));
  }

  static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, const char*, GError* error, gpointer self_ptr) {
    auto* self = static_cast<GtkApp*>(self_ptr);
    // A load replaced by another is not a failure of the page.
    if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)) return FALSE;
    // When the recovery does not claim the failure, FALSE lets WebKit show its own error page;
    // TRUE further down suppresses that page in favour of the notice.
    if (!self->recovery_.on_load_failed()) return FALSE;
    const std::string text = error && error->message ? error->message : "the load failed";
    std::fprintf(stderr, "board: the page could not be loaded again: %s\n", text.c_str());
    self->show_stopped(shell::page_load_failed_text(text));
    return TRUE;
  }

  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self_ptr) {
    // Only the last stage of a load is reported; started, redirected and committed events are
    // passed over.
    if (event == WEBKIT_LOAD_FINISHED) static_cast<GtkApp*>(self_ptr)->recovery_.on_loaded();
  }

  // Null means no new view: a page that asks for another window gets none.
  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self_ptr) {
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, "orlim-board");
    webkit_application_info_set_version(info, core::kVersionMajor, core::kVersionMinor, core::kVersionPatch);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    // An automation client asking for a view is given the existing one, so it drives the board's
    // own window. That view was constructed as controlled by automation, which WebKit requires of
    // a view returned here.
    g_signal_connect(session, "create-web-view", G_CALLBACK(+[](WebKitAutomationSession*, gpointer p) -> WebKitWebView* {
                       return static_cast<GtkApp*>(p)->view_;
                     }),
                     self_ptr);
  }

  shell::HostParts parts_;
  std::unique_ptr<shell::FsScope> scope_;
  std::string csp_;
  // Declared after `parts_` and so destroyed before it, while the `second_instance` function used
  // by its callback still exists.
  shell::InstanceListener listener_;
  WebKitWebContext* context_ = nullptr;
  WebKitWebView* view_ = nullptr;
  // Null until `init` creates the window, and again once it has been destroyed.
  GtkWindow* window_ = nullptr;
  GtkWidget* notice_ = nullptr;
  GtkWidget* notice_text_ = nullptr;
  shell::PageRecovery recovery_;
  // Kept after the first load because `show_page` loads it again.
  std::string start_;
  bool automation_ = false;
  bool restart_requested_ = false;
};

}  // namespace

}  // namespace board::host

namespace board::shell {

// The app is placed on the heap before `init` runs, because `init` hands its address to signal
// handlers; returning the pointer moves the ownership, not the object. If `init` fails, the app is
// destroyed and only its error text is returned.
std::expected<std::unique_ptr<App>, std::string> build_platform_app(HostParts parts) {
  auto app = std::make_unique<host::GtkApp>(std::move(parts));
  if (auto ok = app->init(); !ok) return std::unexpected(ok.error());
  return app;
}

}  // namespace board::shell
