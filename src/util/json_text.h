// Exact JSON text forms for the data files: pretty (two-space indent) or compact, member order
// as written, only the escapes JSON requires, and floats in their shortest round-trip form.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace morvane {

enum class JsonStyle { pretty, compact };

// Streaming writer. Call key() before each member value inside an object.
class JsonWriter {
 public:
  explicit JsonWriter(JsonStyle style = JsonStyle::pretty) : style_(style) {}

  JsonWriter& begin_object();
  JsonWriter& end_object();
  JsonWriter& begin_array();
  JsonWriter& end_array();
  JsonWriter& key(std::string_view name);

  JsonWriter& string(std::string_view text);
  JsonWriter& boolean(bool v);
  JsonWriter& integer(int64_t v);
  JsonWriter& unsigned_integer(uint64_t v);
  JsonWriter& f32(float v);
  JsonWriter& f64(double v);
  JsonWriter& null();
  // Writes a parsed value as it stands (floats as 64-bit, object members in their order).
  JsonWriter& value(const nlohmann::ordered_json& v);

  const std::string& text() const { return out_; }
  std::string take() { return std::move(out_); }

 private:
  void before_value();
  void open(char bracket);
  void close(char bracket);
  void newline_indent();

  struct Level {
    bool empty = true;
  };
  JsonStyle style_;
  std::string out_;
  std::vector<Level> levels_;
  bool after_key_ = false;
};

// "x/\"ё\n" style escaping: quote, backslash, \b \f \n \r \t, \u00xx for other controls.
// Ill-formed UTF-8 is written as U+FFFD, so the text always reads back.
void append_json_string(std::string& out, std::string_view text);
// Shortest text that reads back as the same 32-bit (or 64-bit) value; whole numbers get ".0".
std::string format_f32(float v);
std::string format_f64(double v);
// Whole value in one of the two forms.
std::string to_json_text(const nlohmann::ordered_json& v, JsonStyle style);

// A value parsed back from an exact JSON text of ours, so its 32-bit floats keep their
// shortest form when it is written again.
nlohmann::ordered_json json_from_exact_text(const std::string& text);

}  // namespace morvane
