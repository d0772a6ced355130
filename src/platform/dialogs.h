// The system's file dialogs and message boxes. They block the calling thread until the user
// answers, so they are called from workers and async commands, never from the event loop.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "util/result.h"

namespace morvane {

struct FileFilter {
  std::string name;                     // shown to the user, e.g. "txt"
  std::vector<std::string> extensions;  // without the dot
};

enum class OpenDialogKind { OneFile, Files, Folder };

struct OpenDialogOptions {
  OpenDialogKind kind = OpenDialogKind::OneFile;
  std::string title;                 // empty: the system's own
  std::optional<FileFilter> filter;  // files only
};

struct SaveDialogOptions {
  std::string title;         // empty: the system's own
  std::string default_name;  // the proposed file name
  std::optional<FileFilter> filter;
};

enum class MessageLevel { Info, Warning, Error };
enum class MessageButtons { Ok, OkCancel, YesNo };

struct MessageBoxOptions {
  std::string title;
  std::string text;
  MessageLevel level = MessageLevel::Info;
  MessageButtons buttons = MessageButtons::Ok;
};

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // The chosen paths; an empty list when the user cancelled.
  virtual Result<std::vector<std::filesystem::path>> open(const OpenDialogOptions& options) = 0;
  // The chosen path; nothing when the user cancelled.
  virtual Result<std::optional<std::filesystem::path>> save(const SaveDialogOptions& options) = 0;
  // True for OK or Yes; false for Cancel, No or a closed box.
  virtual bool message(const MessageBoxOptions& options) = 0;
};

}  // namespace morvane
