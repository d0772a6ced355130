// System facts on Linux: /etc/os-release and uname for the system, /proc for processor and
// memory, the XDG base and user folders (with ~/.config/user-dirs.dirs) for known folders, and
// the locale variables for the desktop's language.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/linux/env.h"
#include "platform/system_facts.h"

namespace morvane::linux_os {

class LinuxSystemFacts : public SystemFacts {
 public:
  explicit LinuxSystemFacts(EnvLookup env = process_env());

  std::string os_name() const override;
  std::string os_version() const override;
  std::string processor_name() const override;
  unsigned processor_count() const override;
  std::optional<uint64_t> total_memory_bytes() const override;
  Result<std::filesystem::path> known_folder(KnownFolder folder) const override;
  std::string ui_language() const override;

 private:
  EnvLookup env_;
};

// PRETTY_NAME of an os-release text, unquoted; "" when absent.
std::string os_release_pretty_name(std::string_view text);
// MemTotal of a /proc/meminfo text in bytes.
std::optional<uint64_t> meminfo_total_bytes(std::string_view text);
// The first "model name" of a /proc/cpuinfo text; "" when absent.
std::string cpuinfo_model_name(std::string_view text);
// A folder of a user-dirs.dirs text (`key` such as "XDG_DOWNLOAD_DIR"), with "$HOME/" expanded;
// nothing when the key is absent or its value is neither "$HOME/..." nor absolute.
std::optional<std::filesystem::path> user_dirs_folder(std::string_view text, std::string_view key,
                                                      const std::filesystem::path& home);
// A locale name such as "ru_RU.UTF-8" or "de_AT@euro" as a tag ("ru-RU", "de-AT"); "" for the
// C and POSIX locales.
std::string locale_to_language_tag(std::string_view locale);
// $XDG_RUNTIME_DIR when it is a folder of this user that no one else may enter; otherwise a
// folder "runtime-<uid>" in the temporary folder, made private when new. Fails when neither is
// private, since sockets and locks placed there could be taken over.
Result<std::filesystem::path> private_runtime_folder(const EnvLookup& env);
// True when the path is a real folder (no link) owned by this user with no rights for others.
bool is_private_folder(const std::filesystem::path& folder);

}  // namespace morvane::linux_os
