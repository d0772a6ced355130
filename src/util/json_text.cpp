/*
 * Builds JSON text by appending to one output string. Every key and value first passes through
 * `before_value`, which decides on the comma, line break and indent from the stack of open levels
 * and the after-key flag; then it appends its own text. Strings go through `append_json_string`
 * and floats through `format_float`. `value` walks a parsed tree and drives the same calls, so
 * both routes give the same layout. The writer does not check the order of calls: each begin needs
 * its matching end.
 */
#include "util/json_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "util/unicode.h"

namespace morvane {

namespace {

// Decimal point placement of the shortest digits, in the style of the ryu "pretty" printer:
// plain decimals for moderate exponents, otherwise "de±x" scientific form without a plus sign.
template <class F>
std::string format_float(F v, int max_plain_digits) {
  // JSON has no form for infinity or NaN, so these are written as null and read back as null, not
  // as a number.
  if (!std::isfinite(v)) return "null";
  if (v == 0) return std::signbit(v) ? "-0.0" : "0.0";
  char buf[64];
  // Without a precision argument, `to_chars` gives the fewest digits that read back as the same F.
  // The float and double versions therefore differ: 0.1f gives 1 digit, but the same value widened
  // to double gives many.
  auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  std::string sci(buf, res.ptr);
  std::string out;
  if (sci[0] == '-') {
    out = "-";
    sci.erase(0, 1);
  }
  size_t e_pos = sci.find('e');
  int exp10 = std::atoi(sci.c_str() + e_pos + 1);
  std::string digits;
  for (size_t i = 0; i < e_pos; ++i) {
    if (sci[i] != '.') digits += sci[i];
  }
  int length = static_cast<int>(digits.size());
  int k = exp10 - (length - 1);  // value = digits × 10^k
  int kk = length + k;           // 10^(kk-1) <= value < 10^kk
  // Whole numbers: 1500 arrives as "1.5e+03", so digits = "15", k = 2, kk = 4, and the result is
  // "1500.0".
  if (k >= 0 && kk <= max_plain_digits) {
    out += digits + std::string(k, '0') + ".0";
  } else if (kk > 0 && kk <= max_plain_digits) {
    // The point falls inside the digits: 12.5 has digits "125" and kk = 2, giving "12.5".
    out += digits.substr(0, kk) + "." + digits.substr(kk);
  } else if (kk > -5 && kk <= 0) {
    // Small values get up to four zeros after the point: 0.00001 has kk = -4 and stays plain,
    // while 0.000001 has kk = -5 and becomes "1e-6".
    out += "0." + std::string(-kk, '0') + digits;
  } else if (length == 1) {
    out += digits + "e" + std::to_string(kk - 1);
  } else {
    out += digits.substr(0, 1) + "." + digits.substr(1) + "e" + std::to_string(kk - 1);
  }
  return out;
}

}  // namespace

std::string format_f32(float v) {
  return format_float(v, 13);
}
std::string format_f64(double v) {
  return format_float(v, 16);
}

void append_json_string(std::string& out, std::string_view text) {
  // The repaired text is passed in again and takes the normal path once it is valid.
  if (!is_valid_utf8(text)) {
    // Whatever got this far unchecked, no file we write may be one our reader refuses.
    append_json_string(out, to_valid_utf8(text));
    return;
  }
  out += '"';
  for (char ch : text) {
    // Unsigned, so the bytes of multi-byte characters (0x80 and up) do not compare as negative and
    // fall under the control-character test; they are copied unchanged.
    auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          char esc[8];
          std::snprintf(esc, sizeof esc, "\\u%04x", c);
          out += esc;
        } else {
          out += ch;
        }
    }
  }
  out += '"';
}

void JsonWriter::newline_indent() {
  if (style_ == JsonStyle::compact) return;
  out_ += '\n';
  out_.append(levels_.size() * 2, ' ');
}

void JsonWriter::before_value() {
  // The key has already placed the comma and the indent, so its value follows on the same line.
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (levels_.empty()) return;
  if (!levels_.back().empty) out_ += ',';
  levels_.back().empty = false;
  newline_indent();
}

void JsonWriter::open(char bracket) {
  // Must run before the push: the comma and indent belong to the enclosing level, not to the new
  // one.
  before_value();
  out_ += bracket;
  levels_.push_back({});
}

void JsonWriter::close(char bracket) {
  // Read before the pop, which also makes the closing bracket line up with the line that opened
  // it. An empty container stays "{}" or "[]" in both styles. A level must be open here.
  bool empty = levels_.back().empty;
  levels_.pop_back();
  if (!empty) newline_indent();
  out_ += bracket;
}

JsonWriter& JsonWriter::begin_object() {
  return open('{'), *this;
}
JsonWriter& JsonWriter::end_object() {
  return close('}'), *this;
}
JsonWriter& JsonWriter::begin_array() {
  return open('['), *this;
}
JsonWriter& JsonWriter::end_array() {
  return close(']'), *this;
}

JsonWriter& JsonWriter::key(std::string_view name) {
  before_value();
  append_json_string(out_, name);
  out_ += style_ == JsonStyle::pretty ? ": " : ":";
  after_key_ = true;
  return *this;
}

JsonWriter& JsonWriter::string(std::string_view text) {
  before_value();
  append_json_string(out_, text);
  return *this;
}

JsonWriter& JsonWriter::boolean(bool v) {
  before_value();
  out_ += v ? "true" : "false";
  return *this;
}

JsonWriter& JsonWriter::integer(int64_t v) {
  before_value();
  out_ += std::to_string(v);
  return *this;
}

JsonWriter& JsonWriter::unsigned_integer(uint64_t v) {
  before_value();
  out_ += std::to_string(v);
  return *this;
}

JsonWriter& JsonWriter::f32(float v) {
  before_value();
  out_ += format_f32(v);
  return *this;
}

JsonWriter& JsonWriter::f64(double v) {
  before_value();
  out_ += format_f64(v);
  return *this;
}

JsonWriter& JsonWriter::null() {
  before_value();
  out_ += "null";
  return *this;
}

// Recurses once per nesting level, so the depth of the value bounds the stack use. Types without a
// JSON form, such as binary, end up as null.
JsonWriter& JsonWriter::value(const nlohmann::ordered_json& v) {
  using T = nlohmann::ordered_json::value_t;
  switch (v.type()) {
    case T::object:
      begin_object();
      for (auto it = v.begin(); it != v.end(); ++it) key(it.key()).value(it.value());
      return end_object();
    case T::array:
      begin_array();
      for (const auto& e : v) value(e);
      return end_array();
    case T::string:
      return string(v.get_ref<const std::string&>());
    case T::boolean:
      return boolean(v.get<bool>());
    case T::number_integer:
      return integer(v.get<int64_t>());
    case T::number_unsigned:
      return unsigned_integer(v.get<uint64_t>());
    case T::number_float:
      return f64(v.get<double>());
    default:
      return null();
  }
}

std::string to_json_text(const nlohmann::ordered_json& v, JsonStyle style) {
  JsonWriter w(style);
  w.value(v);
  return w.take();
}

nlohmann::ordered_json json_from_exact_text(const std::string& text) {
  // Throws the library's parse error on malformed text. A float 0.1f written as "0.1" comes back
  // as the double nearest 0.1 and prints as "0.1" again; widened directly it would print as
  // 0.10000000149011612.
  return nlohmann::ordered_json::parse(text);
}

}  // namespace morvane
