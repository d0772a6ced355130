// A lower-cased copy of a text that remembers where each of its characters came from.
// Lower-casing can change a character's byte length ("İ" grows, "Ω" U+2126 shrinks), so a
// position found in the copy must be mapped back before it cuts the original text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace morvane {

struct LowerCopy {
  std::string text;  // full Unicode lower-casing of the original
  // For every byte position 0..text.size() of the copy, the byte position in the original. A
  // position inside the lowering of one original character maps to that character's start, so a
  // character boundary of the copy always maps to a character boundary of the original.
  std::vector<size_t> origin;

  size_t original_offset(size_t copy_offset) const {
    return origin[copy_offset < text.size() ? copy_offset : text.size()];
  }
};

LowerCopy lower_copy(std::string_view text);

}  // namespace morvane
