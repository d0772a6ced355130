// Facilities of a program without a desktop: dialogs that answer as if the user cancelled, and a
// keyboard that cannot type.
// (Without a desktop the tray keeps its menu in memory and shortcuts are registered without
// ever firing: see MemoryTray and ShortcutRegistry.)
#pragma once

#include <string>

#include "platform/dialogs.h"
#include "platform/keyboard_input.h"

namespace morvane::linux_os {

class HeadlessDialogs : public Dialogs {
 public:
  Result<std::vector<std::filesystem::path>> open(const OpenDialogOptions& options) override;
  Result<std::optional<std::filesystem::path>> save(const SaveDialogOptions& options) override;
  bool message(const MessageBoxOptions& options) override;
};

// A keyboard where nothing can type: every send fails with the reason, so a paste leaves its
// text on the clipboard and the user is told to press Ctrl+V.
class UnavailableKeyboard : public KeyboardInput {
 public:
  explicit UnavailableKeyboard(std::string reason) : reason_(std::move(reason)) {}
  Status send_keys(const std::vector<KeyEvent>&) override { return err(reason_); }
  bool modifiers_down() override { return false; }

 private:
  std::string reason_;
};

}  // namespace morvane::linux_os
