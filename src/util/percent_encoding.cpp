/*
 * Encodes text byte by byte, so a multi-byte UTF-8 character becomes one escape per byte: "ё"
 * gives "%D1%91".
 */
#include "util/percent_encoding.h"

namespace morvane {

namespace {

bool alphanumeric(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// Takes an unsigned byte, since a negative char would index outside the digit table.
void append_escape(std::string& out, unsigned char c) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += '%';
  out += kHex[c >> 4];
  out += kHex[c & 0xF];
}

}  // namespace

std::string percent_encode(std::string_view text, bool space_as_plus) {
  std::string out;
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    bool keep = alphanumeric(c) || c == '-' || c == '.' || c == '_' || c == '~';
    if (keep) {
      // A literal "+" is not kept but becomes "%2B", so it stays distinct from a space written as
      // "+".
      out += ch;
    } else if (c == ' ' && space_as_plus) {
      out += '+';
    } else {
      append_escape(out, c);
    }
  }
  return out;
}

std::string percent_encode_query(std::string_view text) {
  std::string out;
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    if (alphanumeric(c)) {
      out += ch;
    } else {
      append_escape(out, c);
    }
  }
  return out;
}

}  // namespace morvane
