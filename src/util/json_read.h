// Strict JSON reading for the user's files: no byte-order mark, only JSON whitespace after the
// value, valid UTF-8, and optionally a key written twice in one object is an error.
#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

#include "util/result.h"

namespace morvane {

struct JsonReadOptions {
  bool reject_duplicate_keys = true;
};

// The error text names the problem; for a duplicate key it ends "duplicate key `name`".
Result<nlohmann::ordered_json> parse_json(std::string_view text, JsonReadOptions options = {});

}  // namespace morvane
