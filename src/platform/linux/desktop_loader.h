// Loads the desktop module (desktop_module.h) from the program's private folder: the program's
// own folder in a build, <prefix>/lib/morvane when installed; never the working folder or the
// library search path. The module stays mapped once loaded (GTK and WebKit cannot be unloaded);
// the handle only counts the load.
#pragma once

#include <filesystem>
#include <memory>

#include "platform/linux/desktop_module.h"
#include "util/result.h"

namespace morvane::linux_os {

class LoadedDesktopModule {
 public:
  // Fails with the loader's reason when the file is missing, cannot be loaded (a library it needs
  // is absent, a symbol is undefined) or has no entry point.
  static Result<std::unique_ptr<LoadedDesktopModule>> load(const std::filesystem::path& folder);
  ~LoadedDesktopModule();
  LoadedDesktopModule(const LoadedDesktopModule&) = delete;
  LoadedDesktopModule& operator=(const LoadedDesktopModule&) = delete;

  DesktopModule& module() { return *module_; }

 private:
  LoadedDesktopModule(void* handle, DesktopModule* module) : handle_(handle), module_(module) {}

  void* handle_;
  DesktopModule* module_;
};

// The module in the running program's private folder (program_files()).
Result<std::unique_ptr<LoadedDesktopModule>> load_desktop_module();

}  // namespace morvane::linux_os
