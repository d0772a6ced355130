// Simulated opener: records what would have been opened. Folders and files are looked up on the
// real file system (tests keep them in temporary folders), so a missing one fails as on a
// desktop and is not recorded.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/opener.h"

namespace morvane::sim {

enum class OpenKind { Url, Folder, Reveal };

struct OpenCall {
  OpenKind kind;
  std::string target;  // the address, or the absolute path
  bool operator==(const OpenCall&) const = default;
};

class SimOpener : public Opener {
 public:
  Status open_url(std::string_view address) override;
  Status open_folder(const std::filesystem::path& folder) override;
  Status reveal(const std::filesystem::path& file) override;

  // Every call fails with this text (and records nothing) until it is set to "" again.
  void fail_with(std::string error);
  std::vector<OpenCall> calls() const;

 private:
  Status record(OpenKind kind, std::string target);

  mutable std::mutex mu_;
  std::vector<OpenCall> calls_;
  std::string error_;
};

}  // namespace morvane::sim
