// The per-application rule record and its JSON form. The DataStore holds the list in the user's
// order; dictation finds and applies the rule for the program in front.
#pragma once

#include <string>
#include <vector>

#include "store/json_decode.h"
#include "util/json_text.h"
#include "util/result.h"

namespace morvane {

struct AppRule {
  std::string exe;   // lower-case executable file name the rule applies to
  std::string name;  // display name on the rules page
  bool lowercase_start = true;
  bool no_trailing_period = true;
  std::string language;  // when not empty, the speech language for this program
  std::string mode;      // when not empty, the dictation mode for this program

  bool operator==(const AppRule&) const = default;
};

// "exe" and "name" are required; the other members default when missing; other keys are
// skipped; an array gives the members in order, at least two and at most six.
Result<AppRule> decode_app_rule(const Json& value, KeyOrder order);
Result<std::vector<AppRule>> decode_app_rules(const Json& value, KeyOrder order);

// All six members in order, booleans as true or false.
void serialize_app_rule(JsonWriter& writer, const AppRule& rule);
std::string app_rules_json_text(const std::vector<AppRule>& rules, JsonStyle style);

}  // namespace morvane
