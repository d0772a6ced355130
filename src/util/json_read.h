// Strict JSON reading for the user's files and the servers' answers: no byte-order mark, only JSON
// whitespace after the value, no NUL byte anywhere, valid UTF-8, no value nested deeper than a
// limit, and optionally a key written twice in one object is an error. Reading is linear in the
// size of the text.
#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

#include "util/result.h"

namespace morvane {

struct JsonReadOptions {
  bool reject_duplicate_keys = true;
  // With a value above 0, only objects nested at most this deep (counting objects, not arrays)
  // reject a key written twice; deeper objects keep the last value. 1 = the outermost objects:
  // the members of a settings file, the records of a list file.
  int duplicate_key_depth = 0;
  // Arrays and objects nested deeper than this are refused before any value is built, so no
  // recursive copy or comparison of a read value can run out of stack.
  int max_depth = 256;
  // Whether a UTF-8 byte-order mark before the value is skipped instead of refused.
  bool allow_byte_order_mark = false;
};

// How the user's data files are read: a settings key or a record field written twice is an
// error, a key written twice inside a value nothing reads member by member is not.
inline constexpr JsonReadOptions kUserFileReading{.reject_duplicate_keys = true,
                                                  .duplicate_key_depth = 1};

// How a server's answer is read: the depth limit holds, so no reply can exhaust the stack when
// its value is copied; a key written twice keeps the last value, and a byte-order mark is skipped
// as every JSON client does.
inline constexpr JsonReadOptions kServerReplyReading{.reject_duplicate_keys = false,
                                                     .allow_byte_order_mark = true};

// The error text names the problem; for a duplicate key it ends "duplicate key `name`".
Result<nlohmann::ordered_json> parse_json(std::string_view text, JsonReadOptions options = {});
// The same reading into a value whose object members are sorted by name.
Result<nlohmann::json> parse_json_sorted(std::string_view text, JsonReadOptions options = {});

}  // namespace morvane
