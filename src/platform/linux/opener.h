// The opener on Linux: "xdg-open" started through the child-process facility with the target
// as its one argument (never through a shell). A failure that xdg-open reports within the
// answer limit is an error; one still running by then is taken as handed over. Revealing a file
// opens its folder: selecting the file needs a file-manager service this does not speak yet.
#pragma once

#include <chrono>

#include "platform/child_process.h"
#include "platform/opener.h"
#include "util/clock.h"

namespace morvane::linux_os {

class LinuxOpener : public Opener {
 public:
  LinuxOpener(ProcessLauncher& processes, Clock& clock,
              std::chrono::milliseconds answer_limit = std::chrono::seconds(2));

  Status open_url(std::string_view address) override;
  Status open_folder(const std::filesystem::path& folder) override;
  Status reveal(const std::filesystem::path& file) override;

 private:
  Status run_xdg_open(const std::string& target);

  ProcessLauncher& processes_;
  Clock& clock_;
  const std::chrono::milliseconds answer_limit_;
};

}  // namespace morvane::linux_os
