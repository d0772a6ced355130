// The desktop's file choosers and message boxes, shown by GTK on the UI thread. File dialogs are
// GtkFileChooserNative, so a desktop that runs the file-chooser portal shows its own dialog and
// GTK's chooser appears elsewhere. Each dialog is modal to the program's window that has the
// focus (else its visible main window) and carries the title, the one filter and the proposed
// name it was asked for. The calling thread (a worker or an async command, never the UI
// thread) waits for the answer; the UI thread keeps running meanwhile.
//
// Thread safety: every method may be called from any thread but the UI thread; several dialogs
// may be open at once. Destroying the object closes the dialogs still open and answers them as
// cancelled; it must happen while the UI thread still runs.
#pragma once

#include <memory>

#include "platform/dialogs.h"
#include "platform/linux/gtk_thread.h"

namespace morvane::linux_os {

class GtkDialogs final : public Dialogs {
 public:
  explicit GtkDialogs(GtkUiThread& ui);  // `ui` outlives this object
  ~GtkDialogs() override;
  GtkDialogs(const GtkDialogs&) = delete;
  GtkDialogs& operator=(const GtkDialogs&) = delete;

  Result<std::vector<std::filesystem::path>> open(const OpenDialogOptions& options) override;
  Result<std::optional<std::filesystem::path>> save(const SaveDialogOptions& options) override;
  bool message(const MessageBoxOptions& options) override;

  struct Open;  // the dialogs being shown; UI thread only

 private:
  GtkUiThread& ui_;
  std::unique_ptr<Open> open_;
};

// The glob pattern GTK matches for one extension, in either case ("mp4" -> "*.[mM][pP]4").
std::string extension_pattern(std::string_view extension);

}  // namespace morvane::linux_os
