// The desktop's clipboard as text, with a sequence number that moves whenever anyone changes
// the clipboard, so a caller can tell its own text from a later copy by the user.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "util/result.h"

namespace morvane {

class Clipboard {
 public:
  virtual ~Clipboard() = default;
  // Changes (and only changes) when the clipboard's content changes, whoever changed it.
  virtual uint32_t sequence() = 0;
  // The clipboard's text; none when it holds no text (an image, files) or cannot be read.
  virtual std::optional<std::string> text() = 0;
  // Puts the text on the clipboard (UTF-8); the sequence has moved when this returns.
  virtual Status set_text(std::string_view text) = 0;
  // Leaves the clipboard empty.
  virtual Status clear() = 0;
};

}  // namespace morvane
