/*
 * Turns single parsed JSON values into C++ types and builds the error texts for values that do not
 * fit. The decoders test the stored kind before reading, so a wrong kind gives an "invalid type"
 * text built on describe_json_value, while a whole number out of range gives "invalid value". The
 * integer decoders go through as_integer, which brings signed and unsigned storage into one form,
 * and then apply their own bounds. Nothing is kept between calls, and a failure comes back as an
 * error result holding the text.
 */
#include "store/json_decode.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "util/json_text.h"
#include "util/unicode.h"

namespace morvane {

namespace {

// A text in double quotes with the escapes of a debug print: quote, backslash, \t \r \n \0, and
// \u{..} for other control characters.
std::string debug_quoted(std::string_view text) {
  std::string out = "\"";
  size_t pos = 0;
  while (pos < text.size()) {
    char32_t c = next_char(text, pos);
    switch (c) {
      case U'"':
        out += "\\\"";
        break;
      case U'\\':
        out += "\\\\";
        break;
      case U'\t':
        out += "\\t";
        break;
      case U'\r':
        out += "\\r";
        break;
      case U'\n':
        out += "\\n";
        break;
      case U'\0':
        out += "\\0";
        break;
      default:
        if (c < 0x20 || (c >= 0x7F && c < 0xA0)) {
          char esc[16];
          std::snprintf(esc, sizeof esc, "\\u{%x}", static_cast<unsigned>(c));
          out += esc;
        } else {
          append_utf8(out, c);
        }
    }
  }
  return out + "\"";
}

// A 64-bit float as the JSON reader names it in its errors: the shortest digits that read back
// as the value, written out in full without an exponent, and ".0" when no point was written
// (1e3 -> 1000.0, 1e-7 -> 0.0000001).
std::string plain_float_text(double v) {
  // Infinity and NaN print without an exponent, so the split at 'e' below would have nothing to
  // find.
  if (!std::isfinite(v)) return format_f64(v);
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<size_t>(res.ptr - buf));
  std::string out;
  if (sci.front() == '-') {
    out = "-";
    sci.remove_prefix(1);
  }
  size_t e = sci.find('e');
  int exp10 = std::atoi(std::string(sci.substr(e + 1)).c_str());
  std::string digits;
  for (char c : sci.substr(0, e)) {
    if (c != '.') digits += c;
  }
  // 1500 prints as 1.5e+03, giving digits 15 and point 4, so two zeros are appended: 1500.0. 12.5
  // has digits 125 and point 2 and is split inside; 0.05 has digits 5 and point -1, which puts one
  // zero after "0.". Zero itself is 0e+00 and ends as 0.0.
  int point = exp10 + 1;  // digits before the decimal point
  if (point <= 0) {
    out += "0." + std::string(static_cast<size_t>(-point), '0') + digits;
  } else if (static_cast<size_t>(point) >= digits.size()) {
    out += digits + std::string(static_cast<size_t>(point) - digits.size(), '0') + ".0";
  } else {
    out += digits.substr(0, static_cast<size_t>(point)) + "." +
           digits.substr(static_cast<size_t>(point));
  }
  return out;
}

std::string invalid_value_integer(std::string_view digits, std::string_view expected) {
  return "invalid value: integer `" + std::string(digits) + "`, expected " + std::string(expected);
}

// Any integer form of the value, widened; nullopt for every other kind of value.
struct WideInt {
  bool negative;
  uint64_t magnitude_or_value;  // the value when not negative
  int64_t signed_value;         // the value when negative
};

std::optional<WideInt> as_integer(const Json& v) {
  // Unsigned goes first because the library's is_number_integer is also true for unsigned storage,
  // and reading a value above the int64 maximum as int64_t would turn it negative.
  if (v.is_number_unsigned()) return WideInt{false, v.get<uint64_t>(), 0};
  if (v.is_number_integer()) {
    auto s = v.get<int64_t>();
    if (s >= 0) return WideInt{false, static_cast<uint64_t>(s), 0};
    return WideInt{true, 0, s};
  }
  return std::nullopt;
}

std::string integer_text(const WideInt& i) {
  return i.negative ? std::to_string(i.signed_value) : std::to_string(i.magnitude_or_value);
}

}  // namespace

std::vector<std::pair<std::string_view, const Json*>> members_in_order(const Json& object,
                                                                       KeyOrder order) {
  // The views and pointers refer into `object`, so the list is usable only while the object lives
  // unchanged.
  std::vector<std::pair<std::string_view, const Json*>> members;
  for (auto it = object.begin(); it != object.end(); ++it) {
    members.emplace_back(it.key(), &it.value());
  }
  // string_view compares bytes as unsigned, so non-ASCII keys come after ASCII ones. The sort
  // being stable keeps equal keys in their written order.
  if (order == KeyOrder::sorted) {
    std::stable_sort(members.begin(), members.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
  }
  return members;
}

std::string describe_json_value(const Json& v) {
  using T = Json::value_t;
  switch (v.type()) {
    case T::null:
      return "null";
    case T::boolean:
      return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
    case T::number_integer:
      return "integer `" + std::to_string(v.get<int64_t>()) + "`";
    case T::number_unsigned:
      return "integer `" + std::to_string(v.get<uint64_t>()) + "`";
    case T::number_float:
      return "floating point `" + plain_float_text(v.get<double>()) + "`";
    case T::string:
      return "string " + debug_quoted(v.get_ref<const std::string&>());
    case T::array:
      return "sequence";
    case T::object:
      return "map";
    default:
      return "unknown value";
  }
}

std::string invalid_type(const Json& found, std::string_view expected) {
  return "invalid type: " + describe_json_value(found) + ", expected " + std::string(expected);
}

std::string invalid_length(size_t length, std::string_view expected) {
  return "invalid length " + std::to_string(length) + ", expected " + std::string(expected);
}

std::string missing_field(std::string_view name) {
  return "missing field `" + std::string(name) + "`";
}

std::string duplicate_field(std::string_view name) {
  return "duplicate field `" + std::string(name) + "`";
}

Result<std::string> decode_string(const Json& v) {
  if (!v.is_string()) return err(invalid_type(v, "a string"));
  return v.get<std::string>();
}

Result<std::optional<std::string>> decode_optional_string(const Json& v) {
  // Null succeeds with no text, while "" succeeds with an empty text; the two stay distinct.
  if (v.is_null()) return std::optional<std::string>();
  if (!v.is_string()) return err(invalid_type(v, "a string"));
  return std::optional<std::string>(v.get<std::string>());
}

Result<bool> decode_bool(const Json& v) {
  if (!v.is_boolean()) return err(invalid_type(v, "a boolean"));
  return v.get<bool>();
}

Result<uint32_t> decode_u32(const Json& v) {
  auto i = as_integer(v);
  if (!i) return err(invalid_type(v, "u32"));
  // The sign is tested first since magnitude_or_value is 0 for a negative number and would pass
  // the bound. 4294967295 is accepted, 4294967296 and -1 are not.
  if (i->negative || i->magnitude_or_value > std::numeric_limits<uint32_t>::max()) {
    return err(invalid_value_integer(integer_text(*i), "u32"));
  }
  return static_cast<uint32_t>(i->magnitude_or_value);
}

Result<int32_t> decode_i32(const Json& v) {
  auto i = as_integer(v);
  if (!i) return err(invalid_type(v, "i32"));
  // Each sign has its own bound: -2147483648 and 2147483647 fit, one further on either side is
  // refused.
  bool fits = i->negative ? i->signed_value >= std::numeric_limits<int32_t>::min()
                          : i->magnitude_or_value <= std::numeric_limits<int32_t>::max();
  if (!fits) return err(invalid_value_integer(integer_text(*i), "i32"));
  return i->negative ? static_cast<int32_t>(i->signed_value)
                     : static_cast<int32_t>(i->magnitude_or_value);
}

Result<int64_t> decode_i64(const Json& v) {
  auto i = as_integer(v);
  if (!i) return err(invalid_type(v, "i64"));
  // A negative value was already held as int64_t, so it needs no bound.
  if (i->negative) return i->signed_value;
  if (i->magnitude_or_value > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
    return err(invalid_value_integer(integer_text(*i), "i64"));
  }
  return static_cast<int64_t>(i->magnitude_or_value);
}

Result<float> decode_f32(const Json& v) {
  // Integers skip the bound below: the largest 64-bit one, about 1.8e19, is far inside the float
  // range, though digits past 24 bits are rounded.
  if (v.is_number_unsigned()) return static_cast<float>(v.get<uint64_t>());
  if (v.is_number_integer()) return static_cast<float>(v.get<int64_t>());
  if (!v.is_number_float()) return err(invalid_type(v, "f32"));
  double d = v.get<double>();
  // Past this bound the nearest 32-bit float is infinite. No writer can put an infinite value
  // into a file, so it is refused here rather than stored.
  constexpr double kLastToMax = 0x1.ffffffp+127;
  // A value exactly on the bound is refused too, as it lies halfway and rounds up to infinity. The
  // negated form also catches NaN, for which the comparison is false.
  if (!(std::fabs(d) < kLastToMax)) return err(invalid_type(v, "f32"));
  return static_cast<float>(d);
}

Result<double> decode_f64(const Json& v) {
  if (!v.is_number()) return err(invalid_type(v, "f64"));
  // Integers beyond 2^53 may be rounded: 9007199254740993 becomes 9007199254740992.
  return v.get<double>();
}

std::string invalid_args(std::string_view arg, std::string_view command, std::string_view reason) {
  return "invalid args `" + std::string(arg) + "` for command `" + std::string(command) +
         "`: " + std::string(reason);
}

std::string missing_required_key(std::string_view command, std::string_view arg) {
  return "command " + std::string(command) + " missing required key " + std::string(arg);
}

}  // namespace morvane
