#include "platform/linux/desktop_loader.h"

#include <dlfcn.h>

#include "util/program_files.h"

namespace morvane::linux_os {

namespace fs = std::filesystem;

Result<std::unique_ptr<LoadedDesktopModule>> LoadedDesktopModule::load(const fs::path& folder) {
  const fs::path file = folder / kDesktopModuleFile;
  if (!file.is_absolute()) return err("the desktop module's folder is unknown");
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) return err("no desktop module " + file.string());
  // Every symbol bound now, so a missing one fails here rather than in the middle of a run;
  // kept mapped, as the GTK and WebKit libraries it pulls in cannot be unloaded.
  void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (!handle) {
    const char* why = dlerror();
    return err(std::string("cannot load the desktop module: ") + (why ? why : file.c_str()));
  }
  auto entry = reinterpret_cast<DesktopModuleEntry>(dlsym(handle, kDesktopModuleEntry));
  DesktopModule* module = entry ? entry() : nullptr;
  if (!module) {
    dlclose(handle);
    return err("the desktop module " + file.string() + " has no entry point");
  }
  return std::unique_ptr<LoadedDesktopModule>(new LoadedDesktopModule(handle, module));
}

LoadedDesktopModule::~LoadedDesktopModule() {
  dlclose(handle_);
}

Result<std::unique_ptr<LoadedDesktopModule>> load_desktop_module() {
  return LoadedDesktopModule::load(program_files().private_dir);
}

}  // namespace morvane::linux_os
