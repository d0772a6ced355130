// Reading the user's records from parsed JSON values with strict types and the error texts the
// pages and the logs see: "invalid type: string \"x\", expected a boolean", "invalid value:
// integer `-1`, expected u32", "missing field `text`", "duplicate field `from`",
// "invalid length 73, expected fewer elements in array".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "util/result.h"

namespace morvane {

using Json = nlohmann::ordered_json;

// The order in which an object's members are read. A data file is read as written; a command
// argument arrives through a reader that keeps one entry per key in ascending byte order, and the
// first bad member in that order is the one reported.
enum class KeyOrder { as_written, sorted };

std::vector<std::pair<std::string_view, const Json*>> members_in_order(const Json& object,
                                                                       KeyOrder order);

// What was found, as error texts name it: null, boolean `true`, integer `7`, floating point
// `7.0`, string "x", sequence, map.
std::string describe_json_value(const Json& value);

std::string invalid_type(const Json& found, std::string_view expected);
std::string invalid_length(size_t length, std::string_view expected);
std::string missing_field(std::string_view name);
std::string duplicate_field(std::string_view name);
inline constexpr std::string_view kFewerElements = "fewer elements in array";

// Values by type. Integers must be written without a fraction or exponent; a 32-bit float takes
// any number but must stay finite.
Result<std::string> decode_string(const Json& value);
Result<std::optional<std::string>> decode_optional_string(const Json& value);  // null: none
Result<bool> decode_bool(const Json& value);
Result<uint32_t> decode_u32(const Json& value);
Result<int32_t> decode_i32(const Json& value);
Result<int64_t> decode_i64(const Json& value);
Result<float> decode_f32(const Json& value);
Result<double> decode_f64(const Json& value);  // integers too

// A list of records: the value must be an array; the first element that fails ends the read.
template <class T, class Decode>
Result<std::vector<T>> decode_list(const Json& value, KeyOrder order, Decode decode_one) {
  if (!value.is_array()) return err(invalid_type(value, "a sequence"));
  std::vector<T> out;
  out.reserve(value.size());
  for (const Json& element : value) {
    Result<T> one = decode_one(element, order);
    if (!one) return err(one.error());
    out.push_back(std::move(one).value());
  }
  return out;
}

// The rejection text of a host command whose argument did not decode.
std::string invalid_args(std::string_view arg, std::string_view command, std::string_view reason);
std::string missing_required_key(std::string_view command, std::string_view arg);

}  // namespace morvane
