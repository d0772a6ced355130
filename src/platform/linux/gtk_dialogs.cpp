/*
 * Shows GTK file choosers and message boxes for callers on other threads, which block until the
 * user answers. A request is posted to the UI thread, where the dialog is built and entered in the
 * list of shown dialogs; GTK's response takes it out, fulfils the caller's promise and destroys
 * the dialog. The destructor sends a cancel response through that same path, so waiting callers
 * are released. The list and its closed flag are used on the UI thread, without a lock.
 */
#include "platform/linux/gtk_dialogs.h"

#include <gtk/gtk.h>

#include <cctype>
#include <functional>
#include <future>
#include <map>

namespace morvane::linux_os {

namespace fs = std::filesystem;

// A dialog on screen: how to answer its caller with GTK's response, and how to take it away.
struct Shown {
  std::function<void(int response)> answer;
  std::function<void()> destroy;
};

// The key is the dialog's own pointer, the same one GTK passes to on_response. The signal handlers
// hold the address of this object, so it must outlive the dialogs in it.
struct GtkDialogs::Open {
  bool closed = false;  // the object is going: new requests are answered as cancelled
  std::map<gpointer, Shown> shown;
};

namespace {

// The window a dialog belongs to: the program's window that has the focus, else its first
// visible ordinary window (the main window; the indicator and the badge stay off the taskbar).
GtkWindow* asking_window() {
  GList* toplevels = gtk_window_list_toplevels();
  GtkWindow* found = nullptr;
  for (GList* item = toplevels; item; item = item->next) {
    GtkWindow* window = GTK_WINDOW(item->data);
    // Hidden windows are passed over even as a fallback. When nothing fits, the result is null and
    // the dialog opens without a parent.
    if (!gtk_widget_get_visible(GTK_WIDGET(window))) continue;
    if (gtk_window_is_active(window)) {
      found = window;
      break;
    }
    if (!found && !gtk_window_get_skip_taskbar_hint(window) &&
        gtk_window_get_type_hint(window) == GDK_WINDOW_TYPE_HINT_NORMAL) {
      found = window;
    }
  }
  // Frees the list alone; the windows in it are not referenced by it.
  g_list_free(toplevels);
  return found;
}

// Called by GTK when the user answers; the dialog leaves the list before its caller is answered.
void on_response(gpointer dialog, int response, gpointer data) {
  auto* open = static_cast<GtkDialogs::Open*>(data);
  auto it = open->shown.find(dialog);
  // A dialog already answered is no longer listed, so a second response is ignored. Without this
  // the promise would be set twice, which throws.
  if (it == open->shown.end()) return;
  Shown shown = std::move(it->second);
  open->shown.erase(it);
  // The answer comes before the destruction because a file chooser's answer still reads the chosen
  // files from the dialog.
  shown.answer(response);
  shown.destroy();
}

void add_filter(GtkFileChooser* chooser, const std::optional<FileFilter>& filter) {
  // Without extensions the filter would match no file, so none is added.
  if (!filter || filter->extensions.empty()) return;
  GtkFileFilter* gtk_filter = gtk_file_filter_new();
  gtk_file_filter_set_name(gtk_filter, filter->name.c_str());
  for (const std::string& extension : filter->extensions) {
    gtk_file_filter_add_pattern(gtk_filter, extension_pattern(extension).c_str());
  }
  gtk_file_chooser_add_filter(chooser, gtk_filter);  // takes the floating reference
}

// The chosen entries that are files of this computer (a remote location has no path).
std::vector<fs::path> chosen_paths(GtkFileChooser* chooser) {
  std::vector<fs::path> paths;
  GSList* files = gtk_file_chooser_get_files(chooser);
  for (GSList* item = files; item; item = item->next) {
    // The path is a fresh allocation for each entry, and the list holds a reference to each file,
    // released below.
    if (char* path = g_file_get_path(G_FILE(item->data))) {
      paths.emplace_back(path);
      g_free(path);
    }
  }
  g_slist_free_full(files, g_object_unref);
  return paths;
}

// Plain values and no GTK objects, as it is filled on the caller's thread and read on the UI
// thread.
struct ChooserRequest {
  GtkFileChooserAction action = GTK_FILE_CHOOSER_ACTION_OPEN;
  std::string title;
  bool several = false;
  std::string default_name;
  std::optional<FileFilter> filter;
};

GtkFileChooserNative* make_chooser(const ChooserRequest& request) {
  const bool saving = request.action == GTK_FILE_CHOOSER_ACTION_SAVE;
  // A null title leaves the choice to GTK. The returned object belongs to the caller, and choose
  // releases it once the dialog is answered.
  GtkFileChooserNative* native =
      gtk_file_chooser_native_new(request.title.empty() ? nullptr : request.title.c_str(),
                                  asking_window(), request.action, nullptr, nullptr);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(native), TRUE);
  auto* chooser = GTK_FILE_CHOOSER(native);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  gtk_file_chooser_set_select_multiple(chooser, request.several);
  if (saving) {
    // GTK asks about an existing file inside the dialog, so a path that comes back has been
    // confirmed there.
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    if (!request.default_name.empty()) {
      gtk_file_chooser_set_current_name(chooser, request.default_name.c_str());
    }
  }
  add_filter(chooser, request.filter);
  return native;
}

// Shows a dialog built by `show` on the UI thread and waits for its answer; `cancelled` when
// the object is already going.
template <class T>
T ask(GtkUiThread& ui, GtkDialogs::Open& open, T cancelled,
      std::function<void(std::function<void(T)> answer)> show) {
  // Shared, because the promise is held by closures stored in std::function, which must be
  // copyable, and a promise is not.
  auto promise = std::make_shared<std::promise<T>>();
  std::future<T> answer = promise->get_future();
  ui.post([&open, promise, cancelled, show = std::move(show)] {
    // Tested on the UI thread, where the destructor sets it, so a request queued behind the
    // closing is answered at once instead of opening a dialog.
    if (open.closed) {
      promise->set_value(cancelled);
      return;
    }
    show([promise](T value) { promise->set_value(std::move(value)); });
  });
  // Blocks the calling thread. Called on the UI thread it would never return, as that thread has
  // to deliver the response.
  return answer.get();
}

std::vector<fs::path> choose(GtkUiThread& ui, GtkDialogs::Open& open, ChooserRequest request) {
  return ask<std::vector<fs::path>>(
      ui, open, {}, [&open, request = std::move(request)](auto answer) {
        GtkFileChooserNative* native = make_chooser(request);
        // Listed before the signal is connected and the dialog shown, so that a response finds its
        // entry.
        open.shown[native] = Shown{[native, answer](int response) {
                                     std::vector<fs::path> paths;
                                     // Cancel, closing the window and the destructor's response
                                     // all give an empty list.
                                     if (response == GTK_RESPONSE_ACCEPT) {
                                       paths = chosen_paths(GTK_FILE_CHOOSER(native));
                                     }
                                     answer(std::move(paths));
                                   },
                                   [native] {
                                     // Destroying a native dialog hides it but does not drop the
                                     // caller's reference, so the unref is needed as well.
                                     gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(native));
                                     g_object_unref(native);
                                   }};
        g_signal_connect(native, "response", G_CALLBACK(on_response), &open);
        gtk_native_dialog_show(GTK_NATIVE_DIALOG(native));
      });
}

GtkMessageType message_type(MessageLevel level) {
  switch (level) {
    case MessageLevel::Warning:
      return GTK_MESSAGE_WARNING;
    case MessageLevel::Error:
      return GTK_MESSAGE_ERROR;
    case MessageLevel::Info:
      break;
  }
  return GTK_MESSAGE_INFO;
}

GtkButtonsType buttons_type(MessageButtons buttons) {
  switch (buttons) {
    case MessageButtons::OkCancel:
      return GTK_BUTTONS_OK_CANCEL;
    case MessageButtons::YesNo:
      return GTK_BUTTONS_YES_NO;
    case MessageButtons::Ok:
      break;
  }
  return GTK_BUTTONS_OK;
}

}  // namespace

// Builds a glob that ignores letter case by giving each letter a set of both forms: "png" becomes
// *.[pP][nN][gG] and "7z" becomes *.7[zZ].
std::string extension_pattern(std::string_view extension) {
  std::string pattern = "*.";
  for (char c : extension) {
    // The character functions are undefined for negative values, which a plain char can hold for
    // bytes above 127.
    const auto byte = static_cast<unsigned char>(c);
    if (std::isalpha(byte)) {
      pattern +=
          {'[', static_cast<char>(std::tolower(byte)), static_cast<char>(std::toupper(byte)), ']'};
    } else if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\') {
      pattern += {'[', c, ']'};  // taken literally
    } else {
      pattern += c;
    }
  }
  return pattern;
}

GtkDialogs::GtkDialogs(GtkUiThread& ui) : ui_(ui), open_(std::make_unique<Open>()) {}

GtkDialogs::~GtkDialogs() {
  auto close_all = [this] {
    open_->closed = true;
    // Each call removes its entry, so the loop ends. A waiting file request gets an empty list and
    // a message box gets false.
    while (!open_->shown.empty()) {
      on_response(open_->shown.begin()->first, GTK_RESPONSE_CANCEL, open_.get());
    }
  };
  // Waiting matters: open_ is freed after this, and no listed dialog may still refer to it.
  ui_.run_and_wait(close_all);
}

Result<std::vector<fs::path>> GtkDialogs::open(const OpenDialogOptions& options) {
  ChooserRequest request;
  request.title = options.title;
  // For folders the filter of the options is not passed on, and one folder can be chosen.
  if (options.kind == OpenDialogKind::Folder) {
    request.action = GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER;
  } else {
    request.several = options.kind == OpenDialogKind::Files;
    request.filter = options.filter;
  }
  return choose(ui_, *open_, std::move(request));
}

Result<std::optional<fs::path>> GtkDialogs::save(const SaveDialogOptions& options) {
  ChooserRequest request{GTK_FILE_CHOOSER_ACTION_SAVE, options.title, false, options.default_name,
                         options.filter};
  std::vector<fs::path> chosen = choose(ui_, *open_, std::move(request));
  // Cancelling is a successful result without a path, not an error.
  if (chosen.empty()) return std::optional<fs::path>{};
  return std::optional<fs::path>{chosen.front()};
}

bool GtkDialogs::message(const MessageBoxOptions& options) {
  Open& open = *open_;
  return ask<bool>(ui_, open, false, [&open, options](auto answer) {
    // The text is passed as an argument to "%s", so a percent sign in it is shown and not read as
    // a format.
    GtkWidget* box =
        gtk_message_dialog_new(asking_window(), GTK_DIALOG_MODAL, message_type(options.level),
                               buttons_type(options.buttons), "%s", options.text.c_str());
    if (!options.title.empty()) gtk_window_set_title(GTK_WINDOW(box), options.title.c_str());
    open.shown[box] = Shown{[answer](int response) {
                              // Closing the box by its window button gives another response and
                              // counts as false, even when OK is its one button.
                              answer(response == GTK_RESPONSE_OK || response == GTK_RESPONSE_YES);
                            },
                            [box] { gtk_widget_destroy(box); }};
    // GTK owns the message box as a top-level window, so gtk_widget_destroy in the entry above is
    // enough, without the extra unref of the file chooser.
    g_signal_connect(box, "response", G_CALLBACK(on_response), &open);
    gtk_widget_show(box);
  });
}

}  // namespace morvane::linux_os
