/*
 * Adapts a WebKitGTK view to the desktop, mostly through signal handlers. fit_view_to_desktop() is
 * the way in: it connects the context menu and script dialog handlers, adds the contrast script
 * and, if asked, sets the zoom and follows its setting. The handlers rely on three functions that
 * need no view: keep_editing_entries(), text_zoom_for_xft_dpi() and high_contrast_theme(). The
 * theme is looked at once, when the view is set up, whereas the zoom keeps following the settings.
 */
#include "platform/linux/web_view_desktop.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <string>

namespace morvane::linux_os {

namespace {

// A list of what may stay: an action not named here, such as that of a custom entry, counts as not
// editing and is removed.
bool editing_action(WebKitContextMenuAction action) {
  switch (action) {
    case WEBKIT_CONTEXT_MENU_ACTION_COPY:
    case WEBKIT_CONTEXT_MENU_ACTION_CUT:
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT:
    case WEBKIT_CONTEXT_MENU_ACTION_DELETE:
    case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
    case WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS:
    case WEBKIT_CONTEXT_MENU_ACTION_UNICODE:
    case WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI:
    case WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS:
    case WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND:
    case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING:
    case WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING:
    case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_GRAMMAR:
      return true;
    default:
      return false;
  }
}

// Drops separators at either end and any that follow another.
void tidy_separators(WebKitContextMenu* menu) {
  bool previous_separator = true;  // nothing above the first entry
  // `i` stays put after a removal because the next entry moves into its place.
  for (guint i = 0; i < webkit_context_menu_get_n_items(menu);) {
    WebKitContextMenuItem* item = webkit_context_menu_get_item_at_position(menu, i);
    bool separator = webkit_context_menu_item_is_separator(item);
    if (separator && previous_separator) {
      webkit_context_menu_remove(menu, item);
      continue;
    }
    previous_separator = separator;
    ++i;
  }
  // No two separators are adjacent now, so one removal at the end is enough. Separator, Copy,
  // separator, separator, Paste, separator has become Copy, separator, Paste, separator, and loses
  // its last entry here.
  guint n = webkit_context_menu_get_n_items(menu);
  if (n > 0) {
    WebKitContextMenuItem* last = webkit_context_menu_get_item_at_position(menu, n - 1);
    if (webkit_context_menu_item_is_separator(last)) webkit_context_menu_remove(menu, last);
  }
}

gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*,
                         gpointer) {
  return keep_editing_entries(menu);  // TRUE: the menu does not open
}

void apply_text_zoom(WebKitWebView* view) {
  int dpi = 0;
  g_object_get(gtk_widget_get_settings(GTK_WIDGET(view)), "gtk-xft-dpi", &dpi, nullptr);
  // The zoom is computed from the setting alone, not from the current level, so repeated calls do
  // not add up.
  webkit_web_view_set_zoom_level(view, text_zoom_for_xft_dpi(dpi));
}

void on_xft_dpi(GObject*, GParamSpec*, gpointer view) {
  apply_text_zoom(WEBKIT_WEB_VIEW(view));
}

// A modal message box over the page's window, titled like that window, in place of WebKit's own
// (which shows the page's address as its title).
gboolean on_script_dialog(WebKitWebView* view, WebKitScriptDialog* dialog, gpointer) {
  WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(dialog);
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
  // For a view that is in no window, GTK returns the topmost widget it has, which need not be a
  // window; the box then has no parent.
  GtkWindow* parent = GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr;
  const bool alert = type == WEBKIT_SCRIPT_DIALOG_ALERT;
  // The message goes through "%s" so that percent signs in the page's text are shown as they are.
  GtkWidget* box = gtk_message_dialog_new(
      parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      alert ? GTK_MESSAGE_INFO : GTK_MESSAGE_QUESTION,
      alert ? GTK_BUTTONS_OK : GTK_BUTTONS_OK_CANCEL, "%s",
      webkit_script_dialog_get_message(dialog));
  const char* title = parent ? gtk_window_get_title(parent) : nullptr;
  gtk_window_set_title(GTK_WINDOW(box), title ? title : "");
  GtkWidget* entry = nullptr;
  // Enter in the entry triggers the default response, set to OK here, so it answers the prompt
  // without a click.
  if (type == WEBKIT_SCRIPT_DIALOG_PROMPT) {
    entry = gtk_entry_new();
    gtk_entry_set_text(GTK_ENTRY(entry), webkit_script_dialog_prompt_get_default_text(dialog));
    gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
    gtk_dialog_set_default_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
    gtk_container_add(GTK_CONTAINER(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(box))),
                      entry);
    // gtk_dialog_run() shows the dialog itself but not widgets added to it, so the entry has to be
    // shown here.
    gtk_widget_show(entry);
  }
  // Runs a nested main loop until the user answers. Cancel, Escape and closing the box all count
  // as not OK.
  const bool ok = gtk_dialog_run(GTK_DIALOG(box)) == GTK_RESPONSE_OK;
  if (type == WEBKIT_SCRIPT_DIALOG_CONFIRM || type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) {
    webkit_script_dialog_confirm_set_confirmed(dialog, ok);
  }
  // A cancelled prompt sets no text, which the page receives as null, distinct from an empty
  // answer.
  if (entry && ok)
    webkit_script_dialog_prompt_set_text(dialog, gtk_entry_get_text(GTK_ENTRY(entry)));
  // The string from gtk_entry_get_text() belongs to the entry, so the box goes after the answer
  // has been handed over.
  gtk_widget_destroy(box);
  // Tells WebKit that the dialog is dealt with, so it does not show its own.
  return TRUE;
}

// Sets data-contrast="more" on every page of the view before its own scripts run.
void mark_high_contrast(WebKitWebView* view) {
  gchar* theme = nullptr;
  g_object_get(gtk_widget_get_settings(GTK_WIDGET(view)), "gtk-theme-name", &theme, nullptr);
  const bool high = theme && high_contrast_theme(theme);
  // g_object_get() hands out a copy of the string, which is freed here; g_free() accepts null.
  g_free(theme);
  if (!high) return;
  WebKitUserScript* script = webkit_user_script_new(
      "document.documentElement.dataset.contrast = 'more';", WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(view), script);
  // The content manager holds its own reference to the script, so this one can go.
  webkit_user_script_unref(script);
}

}  // namespace

bool keep_editing_entries(WebKitContextMenu* menu) {
  for (guint i = 0; i < webkit_context_menu_get_n_items(menu);) {
    WebKitContextMenuItem* item = webkit_context_menu_get_item_at_position(menu, i);
    // Separators are tested first: they carry no editing action and would otherwise all be
    // removed, leaving the groups of entries undivided.
    if (!webkit_context_menu_item_is_separator(item) &&
        !editing_action(webkit_context_menu_item_get_stock_action(item))) {
      webkit_context_menu_remove(menu, item);
      continue;
    }
    ++i;
  }
  tidy_separators(menu);
  return webkit_context_menu_get_n_items(menu) == 0;
}

double text_zoom_for_xft_dpi(int xft_dpi) {
  if (xft_dpi <= 0) return 1.0;
  // 98304 is 96 dots per inch and gives 1.0; 122880 is 120 and gives 1.25; 24576 is 24, whose 0.25
  // is raised to 0.5.
  return std::clamp(xft_dpi / 1024.0 / 96.0, 0.5, 3.0);
}

bool high_contrast_theme(std::string_view theme_name) {
  std::string lower(theme_name);
  // ASCII lowering does not depend on the locale, so "HighContrastInverse" becomes
  // "highcontrastinverse" everywhere and matches.
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(g_ascii_tolower(c)); });
  return lower.find("highcontrast") != std::string::npos;
}

void fit_view_to_desktop(WebKitWebView* view, bool scale_text) {
  g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
  g_signal_connect(view, "script-dialog", G_CALLBACK(on_script_dialog), nullptr);
  mark_high_contrast(view);
  // The settings object outlives the view, so the connection below is tied to the view; a plain
  // one would go on calling on_xft_dpi() with a dangling pointer.
  if (!scale_text) return;
  apply_text_zoom(view);
  // Follows later changes for as long as the view lives.
  g_signal_connect_object(gtk_widget_get_settings(GTK_WIDGET(view)), "notify::gtk-xft-dpi",
                          G_CALLBACK(on_xft_dpi), view, GConnectFlags(0));
}

}  // namespace morvane::linux_os
