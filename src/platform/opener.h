// Hands things to the desktop: an address to its default handler (browser, mail program), a
// folder to the file manager, a file shown in its folder. The caller decides what may be opened
// (the shell commands keep an allow-list of addresses); the opener only refuses what its
// handler could take for an option.
#pragma once

#include <filesystem>
#include <string_view>

#include "util/result.h"

namespace morvane {

class Opener {
 public:
  virtual ~Opener() = default;
  virtual Status open_url(std::string_view address) = 0;
  virtual Status open_folder(const std::filesystem::path& folder) = 0;
  // Shows the folder of an existing file with the file selected where the desktop can.
  virtual Status reveal(const std::filesystem::path& file) = 0;
};

}  // namespace morvane
