#include "speech/compute_backends.h"

#include "ggml-backend.h"
#include "util/log.h"
#include "util/program_files.h"

namespace morvane {

namespace fs = std::filesystem;

namespace {

// A CPU back-end module is named libggml-cpu-<variant>.so.
bool holds_cpu_backend(const fs::path& folder) {
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.starts_with("libggml-cpu-") && name.ends_with(".so")) return true;
  }
  return false;
}

std::string cpu_device_text() {
  ggml_backend_dev_t cpu = ggml_backend_dev_by_type(GGML_BACKEND_DEVICE_TYPE_CPU);
  return cpu ? ggml_backend_dev_description(cpu) : "";
}

}  // namespace

Status load_compute_backends_from(const std::vector<fs::path>& folders) {
  if (ggml_backend_dev_by_type(GGML_BACKEND_DEVICE_TYPE_CPU)) return {};
  std::string looked;
  for (const fs::path& folder : folders) {
    if (!holds_cpu_backend(folder)) {
      looked += (looked.empty() ? "" : ", ") + folder.string();
      continue;
    }
    ggml_backend_load_all_from_path(folder.c_str());
    if (!ggml_backend_dev_by_type(GGML_BACKEND_DEVICE_TYPE_CPU)) {
      return err("no CPU back end of the speech engine suits this processor (" + folder.string() +
                 ")");
    }
    log_line("speech engine: back ends from " + folder.string() + ", processor " +
             cpu_device_text());
    return {};
  }
  return err("the speech engine's back ends are missing; looked in " + looked);
}

Status load_compute_backends() {
  static const Status loaded = load_compute_backends_from(private_lib_folders(program_folder()));
  return loaded;
}

}  // namespace morvane
