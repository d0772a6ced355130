#include "util/json_read.h"

#include <set>
#include <string>
#include <vector>

namespace morvane {

namespace {

using Json = nlohmann::ordered_json;

// A checking pass over the text that builds nothing: counts the nesting depth and tracks the
// keys of each object up to the configured depth. The first problem found ends the pass.
class Checker : public nlohmann::json_sax<Json> {
 public:
  explicit Checker(const JsonReadOptions& options) : options_(options) {}

  const std::string& error() const { return error_; }

  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }

  bool start_object(std::size_t) override {
    ++objects_;
    if (tracks_keys()) keys_.emplace_back();
    return enter();
  }
  bool end_object() override {
    if (tracks_keys()) keys_.pop_back();
    --objects_;
    --depth_;
    return true;
  }
  bool start_array(std::size_t) override { return enter(); }
  bool end_array() override {
    --depth_;
    return true;
  }
  bool key(string_t& name) override {
    if (!tracks_keys() || keys_.back().insert(name).second) return true;
    error_ = "duplicate key `" + name + "`";
    return false;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
    error_ = e.what();
    return false;
  }

 private:
  // Whether the innermost open object rejects a key written twice.
  bool tracks_keys() const {
    if (!options_.reject_duplicate_keys) return false;
    return options_.duplicate_key_depth <= 0 || objects_ <= options_.duplicate_key_depth;
  }
  bool enter() {
    if (++depth_ <= options_.max_depth) return true;
    error_ = "JSON value nested deeper than " + std::to_string(options_.max_depth) + " levels";
    return false;
  }

  const JsonReadOptions& options_;
  int depth_ = 0;
  int objects_ = 0;
  std::vector<std::set<std::string>> keys_;
  std::string error_;
};

// The checks, then the value built by the plain parser. The check pass uses one value type for
// both results: it builds nothing.
template <class Value>
Result<Value> read_json(std::string_view text, const JsonReadOptions& options) {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (text.starts_with(kByteOrderMark)) {
    // The parser would skip it; the user's files must not have one.
    if (!options.allow_byte_order_mark) return err("byte-order mark before the JSON value");
    text.remove_prefix(kByteOrderMark.size());
  }
  // The parser takes a NUL byte for the end of the text and would ignore what follows. No JSON
  // text holds one: outside strings only whitespace may appear, inside them a raw control
  // character is an error.
  if (size_t nul = text.find('\0'); nul != std::string_view::npos) {
    return err("NUL byte at offset " + std::to_string(nul) + " of the JSON text");
  }
  // Checked first, then parsed plainly: a parser callback would make the parser rescan each
  // finished array, which makes reading quadratic in the number of elements.
  Checker checker(options);
  if (!Json::sax_parse(text.begin(), text.end(), &checker, nlohmann::json::input_format_t::json,
                       true, false)) {
    return err(checker.error());
  }
  try {
    return Value::parse(text.begin(), text.end(), nullptr, true, false);
  } catch (const typename Value::exception& e) {
    return err(e.what());
  }
}

}  // namespace

Result<nlohmann::ordered_json> parse_json(std::string_view text, JsonReadOptions options) {
  return read_json<nlohmann::ordered_json>(text, options);
}

Result<nlohmann::json> parse_json_sorted(std::string_view text, JsonReadOptions options) {
  return read_json<nlohmann::json>(text, options);
}

}  // namespace morvane
