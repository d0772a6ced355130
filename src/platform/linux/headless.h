// Facilities of a program without a desktop: dialogs that answer as if the user cancelled.
// (Without a desktop the tray keeps its menu in memory and shortcuts are registered without
// ever firing: see MemoryTray and ShortcutRegistry.)
#pragma once

#include "platform/dialogs.h"

namespace morvane::linux_os {

class HeadlessDialogs : public Dialogs {
 public:
  Result<std::vector<std::filesystem::path>> open(const OpenDialogOptions& options) override;
  Result<std::optional<std::filesystem::path>> save(const SaveDialogOptions& options) override;
  bool message(const MessageBoxOptions& options) override;
};

}  // namespace morvane::linux_os
