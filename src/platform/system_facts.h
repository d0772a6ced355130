// Facts about the computer and the user's session: the system's name and version, processor
// and memory, the user's known folders and the language of the desktop.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "util/result.h"

namespace morvane {

enum class KnownFolder {
  Data,       // the per-user application-data root; the program's data folder lies inside it
  Downloads,  // the user's downloads
  Documents,  // the user's documents
  Videos,     // the user's videos
  Cache,      // the per-user cache root; the program's cache folder lies inside it
  Runtime,    // a private per-user folder for sockets and locks of the session
};

class SystemFacts {
 public:
  virtual ~SystemFacts() = default;
  virtual std::string os_name() const = 0;         // e.g. "Debian GNU/Linux 12 (bookworm)"
  virtual std::string os_version() const = 0;      // e.g. the kernel release
  virtual std::string processor_name() const = 0;  // "" when unknown
  virtual unsigned processor_count() const = 0;    // logical processors, at least 1
  virtual std::optional<uint64_t> total_memory_bytes() const = 0;
  virtual Result<std::filesystem::path> known_folder(KnownFolder folder) const = 0;
  // The desktop's interface language as a tag such as "ru-RU" or "en"; "" when unknown.
  virtual std::string ui_language() const = 0;
};

}  // namespace morvane
