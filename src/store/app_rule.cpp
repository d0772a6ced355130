/*
 * Converts per-application rules from JSON and back. Decoding takes an object or a positional
 * array, and both forms run through one field table whose index picks the member to fill. The
 * first error ends the decoding and the half-filled rule is dropped with it.
 */
#include "store/app_rule.h"

#include "store/records.h"

namespace morvane {

namespace {

// A name's position is both the index decode_field switches on and its place in the array form, so
// a reordering here must be matched there.
constexpr std::string_view kFields[] = {"exe",      "name", "lowercase_start", "no_trailing_period",
                                        "language", "mode"};
// The required members are the first kRequired names of the table, so an optional one must come
// after them.
constexpr size_t kCount = 6, kRequired = 2;

template <class T>
Status assign(T& slot, Result<T> r) {
  if (!r) return err(r.error());
  slot = std::move(r).value();
  return {};
}

Status decode_field(AppRule& rule, size_t index, const Json& v) {
  switch (index) {
    case 0:
      return assign(rule.exe, decode_string(v));
    case 1:
      return assign(rule.name, decode_string(v));
    case 2:
      return assign(rule.lowercase_start, decode_bool(v));
    case 3:
      return assign(rule.no_trailing_period, decode_bool(v));
    case 4:
      return assign(rule.language, decode_string(v));
    // Index 5: both callers keep the index below kCount.
    default:
      return assign(rule.mode, decode_string(v));
  }
}

}  // namespace

Result<AppRule> decode_app_rule(const Json& v, KeyOrder order) {
  AppRule rule;
  if (v.is_object()) {
    bool seen[kCount] = {};
    for (const auto& [key, value] : members_in_order(v, order)) {
      size_t i = 0;
      while (i < kCount && kFields[i] != key) ++i;
      if (i == kCount) continue;
      // Unknown keys have been skipped by now, so a second "exe" is an error here while a repeated
      // unknown key is not.
      if (seen[i]) return err(duplicate_field(key));
      seen[i] = true;
      if (Status st = decode_field(rule, i, *value); !st) return err(st.error());
    }
    for (size_t i = 0; i < kRequired; ++i) {
      if (!seen[i]) return err(missing_field(kFields[i]));
    }
    return rule;
  }
  if (v.is_array()) {
    for (size_t i = 0; i < kCount && i < v.size(); ++i) {
      if (Status st = decode_field(rule, i, v[i]); !st) return err(st.error());
    }
    // Checked after the elements, so one that fails to decode is reported ahead of a wrong length.
    // With seven elements the loop decodes six and the check below rejects the rule.
    if (v.size() < kRequired) {
      return err(invalid_length(v.size(), "struct AppRule with 6 elements"));
    }
    if (v.size() > kCount) return err(invalid_length(v.size(), kFewerElements));
    return rule;
  }
  return err(invalid_type(v, "struct AppRule"));
}

Result<std::vector<AppRule>> decode_app_rules(const Json& v, KeyOrder order) {
  return decode_list<AppRule>(v, order, decode_app_rule);
}

void serialize_app_rule(JsonWriter& w, const AppRule& r) {
  w.begin_object();
  w.key("exe").string(r.exe);
  w.key("name").string(r.name);
  w.key("lowercase_start").boolean(r.lowercase_start);
  w.key("no_trailing_period").boolean(r.no_trailing_period);
  w.key("language").string(r.language);
  w.key("mode").string(r.mode);
  w.end_object();
}

std::string app_rules_json_text(const std::vector<AppRule>& rules, JsonStyle style) {
  return list_json_text(rules, style, serialize_app_rule);
}

}  // namespace morvane
