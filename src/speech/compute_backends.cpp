/*
 * Finds the folder of ggml's library, loads the back-end modules from it and confirms that a CPU
 * device was registered. That device is the test on both sides of the load: found before, there is
 * nothing to do; absent after, no variant fitted the processor.
 */
#include "speech/compute_backends.h"

#include <dlfcn.h>

#include "ggml-backend.h"
#include "util/log.h"

namespace morvane {

namespace fs = std::filesystem;

namespace {

// A CPU back-end module is named libggml-cpu-<variant>.so.
bool holds_cpu_backend(const fs::path& folder) {
  std::error_code ec;
  // The error_code forms do not throw, so an unreadable or absent folder simply counts as holding
  // no module.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.starts_with("libggml-cpu-") && name.ends_with(".so")) return true;
  }
  return false;
}

// The folder of the loaded ggml library (its run path put it there); empty when unknown.
fs::path ggml_library_folder() {
  // The address of a ggml function leads to the file that holds it, and canonical() then follows
  // symbolic links to the real folder.
  void* symbol = dlsym(RTLD_DEFAULT, "ggml_backend_load_all_from_path");
  Dl_info info{};
  if (!symbol || dladdr(symbol, &info) == 0 || !info.dli_fname) return {};
  std::error_code ec;
  fs::path library = fs::canonical(info.dli_fname, ec);
  return ec ? fs::path() : library.parent_path();
}

std::string cpu_device_text() {
  ggml_backend_dev_t cpu = ggml_backend_dev_by_type(GGML_BACKEND_DEVICE_TYPE_CPU);
  return cpu ? ggml_backend_dev_description(cpu) : "";
}

}  // namespace

Status load_compute_backends_from(const fs::path& folder) {
  if (ggml_backend_dev_by_type(GGML_BACKEND_DEVICE_TYPE_CPU)) return {};
  if (folder.empty() || !holds_cpu_backend(folder)) {
    return err("the speech engine's back ends are missing in '" + folder.string() + "'");
  }
  ggml_backend_load_all_from_path(folder.c_str());
  if (!ggml_backend_dev_by_type(GGML_BACKEND_DEVICE_TYPE_CPU)) {
    return err("no CPU back end of the speech engine suits this processor (" + folder.string() +
               ")");
  }
  log_line("speech engine: back ends from " + folder.string() + ", processor " + cpu_device_text());
  return {};
}

Status load_compute_backends() {
  // A static is initialised once even when threads race for it, and a failure is kept like a
  // success.
  static const Status loaded = load_compute_backends_from(ggml_library_folder());
  return loaded;
}

}  // namespace morvane
