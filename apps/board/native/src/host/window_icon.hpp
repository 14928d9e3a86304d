#pragma once
// The window's icon, built into the executable: window managers and panels
// that find no installed icon for the board still show its own.
#include <gtk/gtk.h>

namespace board::host {

// Sets the embedded icon on `window`; an icon that cannot be decoded leaves
// the window without one and says so on stderr.
void set_window_icon(GtkWindow* window);

}  // namespace board::host
