/*
 * Decodes the embedded PNG through a GdkPixbufLoader and hands the resulting image to the window.
 */
#include "host/window_icon.hpp"

#include <cstdio>

#include "host/window_icon_png.hpp"

namespace board::host {

void set_window_icon(GtkWindow* window) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  GError* error = nullptr;
  if (loader && gdk_pixbuf_loader_write(loader, kWindowIconPng, sizeof kWindowIconPng, &error) &&
      gdk_pixbuf_loader_close(loader, &error)) {
    // The pixbuf is borrowed from the loader; the window takes its own reference, so the loader
    // can be released below.
    gtk_window_set_icon(window, gdk_pixbuf_loader_get_pixbuf(loader));
  } else {
    std::fprintf(stderr, "board: could not decode the window's icon: %s\n", error ? error->message : "no PNG loader");
    // A loader has to be closed before its last reference goes, even after a failed decode.
    if (loader) gdk_pixbuf_loader_close(loader, nullptr);
  }
  if (error) g_error_free(error);
  if (loader) g_object_unref(loader);
}

}  // namespace board::host
