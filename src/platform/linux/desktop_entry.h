// One XDG desktop entry (a ".desktop" file): the keys of its [Desktop Entry] group that the
// application list needs, and its command line split into an argument vector with the field
// codes expanded, so the program can be started without a shell.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.h"

namespace morvane::linux_os {

struct DesktopEntry {
  std::string type;                      // "Type"
  std::string name;                      // "Name"
  std::vector<std::string> other_names;  // "Name[ru]" (also "Name[ru_RU]" and the like)
  std::string exec;                      // "Exec", with the string escapes undone
  std::string icon;                      // "Icon"
  std::string path;                      // "Path": the working folder, when given
  std::vector<std::string> categories;   // "Categories"
  bool no_display = false;               // "NoDisplay"
  bool hidden = false;                   // "Hidden": the user deleted it
  // An application the menu shows: Type=Application with a name and a command, not hidden.
  bool listed() const;
};

// Reads the [Desktop Entry] group; other groups (actions) and unknown keys are ignored, and the
// first of a repeated key counts.
DesktopEntry parse_desktop_entry(std::string_view text);

// The command line of the entry as an argument vector: quoting undone, the file and address
// codes (%f %F %u %U) dropped as no file is passed, %i the icon option, %c the name, %k the
// entry's file, %% a percent sign. An empty or badly quoted command is an error.
Result<std::vector<std::string>> exec_arguments(const DesktopEntry& entry,
                                                const std::filesystem::path& file);

}  // namespace morvane::linux_os
