// Autostart on Linux: an XDG autostart entry in $XDG_CONFIG_HOME/autostart (~/.config/autostart),
// named after the app id ("<app id>.desktop", or the app id itself when it already ends so),
// that starts the program with its launch arguments when the user logs in. Removing the file
// disables it; a desktop that hid the entry (Hidden=true or X-GNOME-Autostart-enabled=false)
// counts as disabled. An entry that earlier versions wrote as "<app id>.desktop" regardless
// still counts, and is replaced by enabling and removed by disabling.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/autostart.h"
#include "platform/linux/env.h"

namespace morvane::linux_os {

struct AutostartEntry {
  std::string app_id;  // names the file
  std::string name;    // shown by the desktop's session settings
  std::filesystem::path executable;
  std::vector<std::string> args;  // e.g. "--background"
};

class LinuxAutostart : public Autostart {
 public:
  LinuxAutostart(AutostartEntry entry, std::filesystem::path folder);

  Status enable() override;
  Status disable() override;
  Result<bool> is_enabled() override;

  std::filesystem::path file() const;

 private:
  std::filesystem::path earlier_file() const;

  const AutostartEntry entry_;
  const std::filesystem::path folder_;
};

// The desktop-entry file name for an app id: ".desktop" added unless it ends so already.
std::string desktop_file_name(std::string_view app_id);
// $XDG_CONFIG_HOME/autostart, or ~/.config/autostart.
Result<std::filesystem::path> autostart_folder(const EnvLookup& env);
// The Exec value for a command line: each word quoted where the desktop-entry rules ask for it
// and escaped for the string value, "%" doubled. Fails for control characters.
Result<std::string> desktop_exec_value(const std::vector<std::string>& command);
Result<std::string> desktop_entry_text(const AutostartEntry& entry);

}  // namespace morvane::linux_os
