/*
 * Converts between UTF-8 and code points and classifies characters, with ICU supplying case
 * mapping and most properties. Walking goes through next_char, which moves a byte position forward
 * and turns malformed input into U+FFFD, so the loops built on it also reach the end of broken
 * text. append_utf8 is the way back to bytes. No state is kept between calls.
 */
#include "util/unicode.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace morvane {

// The root locale keeps the user's language out of the mapping: "I" becomes "i" even under Turkish
// settings.
std::string to_lower(std::string_view text) {
  std::string out;
  icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())))
      .toLower(icu::Locale::getRoot())
      .toUTF8String(out);
  return out;
}

// The result can be longer than the input, as the full mapping turns "ß" into "SS".
std::string to_upper(std::string_view text) {
  std::string out;
  icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())))
      .toUpper(icu::Locale::getRoot())
      .toUTF8String(out);
  return out;
}

bool is_letter(char32_t c) {
  return u_isalpha(static_cast<UChar32>(c));
}
bool is_number(char32_t c) {
  return (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_N_MASK) != 0;
}
bool is_whitespace(char32_t c) {
  // ASCII, the bulk of every text, without the property lookup: tab to carriage return, space.
  if (c < 0x80) return c == U' ' || (c >= U'\t' && c <= U'\r');
  // Below U+1680 only U+0085 and U+00A0 are white space: Cyrillic and the other alphabets of
  // dictated text need no property lookup either.
  if (c < 0x1680) return c == 0x85 || c == 0xA0;
  return u_isUWhiteSpace(static_cast<UChar32>(c));
}
bool is_upper(char32_t c) {
  return u_isUUppercase(static_cast<UChar32>(c));
}

bool is_valid_utf8(std::string_view text) {
  int32_t i = 0, n = static_cast<int32_t>(text.size());
  while (i < n) {
    UChar32 c;
    // Moves i past the sequence it read and sets c negative when that sequence is ill-formed.
    U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), i, n, c);
    if (c < 0) return false;
  }
  return true;
}

std::string to_valid_utf8(std::string_view text) {
  if (is_valid_utf8(text)) return std::string(text);
  std::string out;
  // U+FFFD takes three bytes, so a single bad byte grows the text by two; the spare eight cover
  // four of them before reallocation.
  out.reserve(text.size() + 8);
  size_t pos = 0;
  while (pos < text.size()) append_utf8(out, next_char(text, pos));
  return out;
}

size_t count_scalars(std::string_view text) {
  size_t count = 0;
  // Continuation bytes look like 10xxxxxx, so only the first byte of a character counts: "é" is C3
  // A9 and adds 1.
  for (unsigned char c : text) count += (c & 0xC0) != 0x80;
  return count;
}

// The caller keeps pos below text.size(), since U8_NEXT reads a byte before it checks for the end.
char32_t next_char(std::string_view text, size_t& pos) {
  int32_t i = static_cast<int32_t>(pos);
  UChar32 c;
  U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), i, static_cast<int32_t>(text.size()), c);
  pos = static_cast<size_t>(i);
  return c < 0 ? U'\uFFFD' : static_cast<char32_t>(c);
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    // U+00E9 gives 0xC0 | 3 = C3, then 0x80 | 0x29 = A9.
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::u32string to_u32(std::string_view text) {
  std::u32string out;
  size_t pos = 0;
  while (pos < text.size()) out += next_char(text, pos);
  return out;
}

std::string to_utf8(std::u32string_view text) {
  std::string out;
  for (char32_t c : text) append_utf8(out, c);
  return out;
}

size_t count_words(std::string_view text) {
  size_t words = 0, pos = 0;
  bool in_word = false;
  while (pos < text.size()) {
    bool white = is_whitespace(next_char(text, pos));
    // A word is counted at its first character, so "a  b" gives 2 and white space at either end
    // adds nothing.
    if (!white && !in_word) ++words;
    in_word = !white;
  }
  return words;
}

}  // namespace morvane
