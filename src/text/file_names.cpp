#include "text/file_names.h"

namespace morvane {

bool is_forbidden_file_char(char32_t c) {
  return std::u32string_view(U"\\/:*?\"<>|").find(c) != std::u32string_view::npos;
}

std::string sanitize_file_name(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    // The nine are ASCII, so bytes of longer UTF-8 sequences never match.
    if (is_forbidden_file_char(char32_t(static_cast<unsigned char>(c)))) c = '_';
  }
  return out;
}

}  // namespace morvane
