// How a page window's web view fits the desktop it runs on: the browser's context menu keeps only
// what edits text (back, forward and reload mean nothing in these windows), script dialogs carry
// their window's title instead of the page's local address, the pages' text follows the
// desktop's text scaling, and a high-contrast theme is made known to the page.
#pragma once

#include <string_view>

using WebKitWebView = struct _WebKitWebView;
using WebKitContextMenu = struct _WebKitContextMenu;

namespace morvane::linux_os {

// Removes every entry but those that edit or check text, and the separators left at the ends or
// twice; true when nothing is left (then no menu should open).
bool keep_editing_entries(WebKitContextMenu* menu);

// The page zoom for GtkSettings' gtk-xft-dpi (1024 × dots per inch; 0 or less when unset):
// the desktop's text scale against 96 dots per inch, within 0.5–3.
double text_zoom_for_xft_dpi(int xft_dpi);

// True when a GTK theme name asks for high contrast ("HighContrast", "HighContrastInverse", …).
bool high_contrast_theme(std::string_view theme_name);

// Connects the above to a new view (on the UI thread). `scale_text`: the view's window can grow,
// so its pages follow the text scaling.
void fit_view_to_desktop(WebKitWebView* view, bool scale_text);

}  // namespace morvane::linux_os
