// Simulated system facts: plain values a test sets. Known folders are unset until a test names
// them (usually inside a temporary folder), so nothing writes into a real home by accident.
#pragma once

#include <map>
#include <mutex>

#include "platform/system_facts.h"

namespace morvane::sim {

struct SimSystemInfo {
  std::string os_name = "Sim OS";
  std::string os_version = "1.0";
  std::string processor_name = "Sim CPU";
  unsigned processor_count = 4;
  std::optional<uint64_t> total_memory_bytes = uint64_t{8} << 30;
  std::string ui_language = "ru-RU";
};

class SimSystemFacts : public SystemFacts {
 public:
  std::string os_name() const override;
  std::string os_version() const override;
  std::string processor_name() const override;
  unsigned processor_count() const override;
  std::optional<uint64_t> total_memory_bytes() const override;
  Result<std::filesystem::path> known_folder(KnownFolder folder) const override;
  std::string ui_language() const override;

  void set_info(SimSystemInfo info);
  SimSystemInfo info() const;
  void set_folder(KnownFolder folder, std::filesystem::path path);
  void unset_folder(KnownFolder folder);

 private:
  mutable std::mutex mu_;
  SimSystemInfo info_;
  std::map<KnownFolder, std::filesystem::path> folders_;
};

}  // namespace morvane::sim
