// A desktop notification service for end-to-end tests: owns
// org.freedesktop.Notifications on the session bus and appends every
// notification it is sent to a file, one JSON object a line.
//
//   fake_notifications <record-file>
#include <gio/gio.h>

#include <cstdio>
#include <string>

#include "core/json.hpp"

namespace {

// GDBus checks incoming arguments against these signatures before it calls on_call, which is why
// the handler can fetch children by index and type without checking them.
const char* kIntrospection = R"XML(
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/><arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
  </interface>
</node>)XML";

std::string record_file;
// Starts at 1, because a notification id of 0 is not valid in the desktop notification protocol.
guint32 next_id = 1;

// Each branch must finish the invocation, even with an empty result, or the caller would wait
// until its call times out.
void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* params,
             GDBusMethodInvocation* invocation, gpointer) {
  const std::string name = method;
  if (name == "Notify") {
    const gchar *app = nullptr, *icon = nullptr, *summary = nullptr, *body = nullptr;
    guint32 replaces = 0;
    // "&s" borrows the string from `params` instead of copying it, so nothing is freed here and
    // the pointers must not be kept after the call.
    g_variant_get_child(params, 0, "&s", &app);
    g_variant_get_child(params, 1, "u", &replaces);
    g_variant_get_child(params, 2, "&s", &icon);
    g_variant_get_child(params, 3, "&s", &summary);
    g_variant_get_child(params, 4, "&s", &body);
    // Opened and closed for each notification, so the line is in the file before the sender gets
    // its id. If the file can't be opened the record is dropped, but the sender is still answered.
    if (FILE* f = std::fopen(record_file.c_str(), "a")) {
      std::fprintf(f, "%s\n", board::Json{{"app", app}, {"summary", summary}, {"body", body}}.dump().c_str());
      std::fclose(f);
    }
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", next_id++));
  } else if (name == "GetCapabilities") {
    // The "^as" format reads a null-terminated array, so the trailing nullptr is required.
    const gchar* caps[] = {"body", nullptr};
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", caps));
  } else if (name == "GetServerInformation") {
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(ssss)", "fake", "board-tests", "1.0", "1.2"));
  } else {
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fake_notifications <record-file>\n");
    return 64;
  }
  record_file = argv[1];
  struct Service {
    GDBusNodeInfo* info;
    GMainLoop* loop;
  };
  // The callbacks receive a pointer to this object, so it has to live as long as the main loop
  // runs.
  static Service service{g_dbus_node_info_new_for_xml(kIntrospection, nullptr), g_main_loop_new(nullptr, FALSE)};
  static const GDBusInterfaceVTable vtable = {on_call, nullptr, nullptr, {}};
  // The object is registered when the bus is acquired, before the name is, so "ready" is printed
  // only once calls can be answered. Losing the name, or failing to get it, ends the loop and the
  // process.
  g_bus_own_name(
      G_BUS_TYPE_SESSION, "org.freedesktop.Notifications", G_BUS_NAME_OWNER_FLAGS_REPLACE,
      [](GDBusConnection* connection, const gchar*, gpointer data) {
        auto* s = static_cast<Service*>(data);
        g_dbus_connection_register_object(connection, "/org/freedesktop/Notifications", s->info->interfaces[0],
                                          &vtable, nullptr, nullptr, nullptr);
      },
      [](GDBusConnection*, const gchar*, gpointer) {
        std::printf("ready\n");
        // Stdout is fully buffered when it is a pipe, so without the flush a waiting parent would
        // not see the line.
        std::fflush(stdout);
      },
      [](GDBusConnection*, const gchar*, gpointer data) { g_main_loop_quit(static_cast<Service*>(data)->loop); },
      &service, nullptr);
  g_main_loop_run(service.loop);
  return 0;
}
