// What the accessibility service tells about the element that has the keyboard focus.
#pragma once

#include <optional>
#include <string>

namespace morvane {

class Accessibility {
 public:
  virtual ~Accessibility() = default;
  // The whole text of the focused editable element (at most 200000 characters); none when
  // nothing has the focus, the element holds no text, is read-only, or cannot be read.
  virtual std::optional<std::string> focused_text() = 0;
};

}  // namespace morvane
