/*
 * Converts the three record types between C++ values and JSON. Reading accepts members by name or
 * by position, and both shapes lead to the same field decoders, so type errors read alike; the
 * first failure ends the read. Rules and snippets share decode_text_pair, while entries need their
 * own path because their trailing fields are optional. Lists are built from the single-record
 * functions through the shared list templates.
 */
#include "store/records.h"

namespace morvane {

namespace {

// A record of two required text members, read from {"a": .., "b": ..} or ["..", ".."].
Result<std::pair<std::string, std::string>> decode_text_pair(const Json& v, KeyOrder order,
                                                             std::string_view record,
                                                             std::string_view first,
                                                             std::string_view second) {
  const std::string expected_struct = "struct " + std::string(record);
  if (v.is_object()) {
    // Optionals tell a member that is absent from one that is an empty string, which is accepted.
    std::optional<std::string> a, b;
    for (const auto& [key, value] : members_in_order(v, order)) {
      std::optional<std::string>* slot = key == first ? &a : key == second ? &b : nullptr;
      // Unknown keys are skipped without looking at their values.
      if (!slot) continue;
      // Tested before decoding, so a repeated key is named as a duplicate even if its second value
      // has the wrong type.
      if (*slot) return err(duplicate_field(key));
      Result<std::string> s = decode_string(*value);
      if (!s) return err(s.error());
      *slot = std::move(s).value();
    }
    if (!a) return err(missing_field(first));
    if (!b) return err(missing_field(second));
    return std::pair{std::move(*a), std::move(*b)};
  }
  if (v.is_array()) {
    std::string parts[2];
    for (size_t i = 0; i < 2; ++i) {
      // The length is tested per position, after the earlier elements: ["a"] gives invalid length
      // 1, but [7] fails on the type of its first element.
      if (i >= v.size()) return err(invalid_length(i, expected_struct + " with 2 elements"));
      Result<std::string> s = decode_string(v[i]);
      if (!s) return err(s.error());
      parts[i] = std::move(s).value();
    }
    if (v.size() > 2) return err(invalid_length(v.size(), kFewerElements));
    return std::pair{std::move(parts[0]), std::move(parts[1])};
  }
  return err(invalid_type(v, expected_struct));
}

// Entry members by position: date, text, seconds, source, title.
constexpr std::string_view kEntryFields[] = {"date", "text", "seconds", "source", "title"};

Status decode_entry_field(Entry& e, size_t index, const Json& value) {
  // The cases follow the order of kEntryFields, and both the key lookup and the array positions
  // use that index; a new or moved field has to change in both places.
  switch (index) {
    case 0: {
      auto r = decode_i64(value);
      if (!r) return err(r.error());
      e.date = *r;
      return {};
    }
    case 1: {
      auto r = decode_string(value);
      if (!r) return err(r.error());
      e.text = std::move(r).value();
      return {};
    }
    case 2: {
      auto r = decode_f32(value);
      if (!r) return err(r.error());
      e.seconds = *r;
      return {};
    }
    case 3: {
      auto r = decode_string(value);
      if (!r) return err(r.error());
      e.source = std::move(r).value();
      return {};
    }
    default: {
      auto r = decode_optional_string(value);
      if (!r) return err(r.error());
      e.title = std::move(r).value();
      return {};
    }
  }
}

}  // namespace

void write_entry(JsonWriter& w, const Entry& e) {
  w.begin_object();
  w.key("date").integer(e.date);
  w.key("text").string(e.text);
  w.key("seconds").f32(e.seconds);
  w.key("source").string(e.source);
  // An absent title is left out rather than written as null; both read back as none.
  if (e.title) w.key("title").string(*e.title);
  w.end_object();
}

void write_replacement(JsonWriter& w, const Replacement& r) {
  w.begin_object().key("from").string(r.from).key("to").string(r.to).end_object();
}

void write_snippet(JsonWriter& w, const Snippet& s) {
  w.begin_object().key("trigger").string(s.trigger).key("text").string(s.text).end_object();
}

Result<Entry> decode_entry(const Json& v, KeyOrder order) {
  Entry e;
  // The first kRequired fields must be present. [100, "hi", 2.5] decodes with source "dictation"
  // and no title, the defaults of Entry.
  constexpr size_t kRequired = 3, kCount = 5;
  if (v.is_object()) {
    bool seen[kCount] = {};
    for (const auto& [key, value] : members_in_order(v, order)) {
      size_t i = 0;
      while (i < kCount && kEntryFields[i] != key) ++i;
      if (i == kCount) continue;
      if (seen[i]) return err(duplicate_field(key));
      // A null title also counts as seen, so a second title is still a duplicate.
      seen[i] = true;
      if (Status st = decode_entry_field(e, i, *value); !st) return err(st.error());
    }
    // Runs in field order, so {} reports `date` whatever the key order.
    for (size_t i = 0; i < kRequired; ++i) {
      if (!seen[i]) return err(missing_field(kEntryFields[i]));
    }
    return e;
  }
  if (v.is_array()) {
    for (size_t i = 0; i < kCount && i < v.size(); ++i) {
      if (Status st = decode_entry_field(e, i, v[i]); !st) return err(st.error());
    }
    // Lengths are tested after the elements are decoded, so [true] reports a wrong type and [5]
    // invalid length 1; a sixth element is counted but not decoded.
    if (v.size() < kRequired) return err(invalid_length(v.size(), "struct Entry with 5 elements"));
    if (v.size() > kCount) return err(invalid_length(v.size(), kFewerElements));
    return e;
  }
  return err(invalid_type(v, "struct Entry"));
}

Result<Replacement> decode_replacement(const Json& v, KeyOrder order) {
  auto pair = decode_text_pair(v, order, "Replacement", "from", "to");
  if (!pair) return err(pair.error());
  return Replacement{std::move(pair->first), std::move(pair->second)};
}

Result<Snippet> decode_snippet(const Json& v, KeyOrder order) {
  auto pair = decode_text_pair(v, order, "Snippet", "trigger", "text");
  if (!pair) return err(pair.error());
  return Snippet{std::move(pair->first), std::move(pair->second)};
}

Result<std::vector<Entry>> decode_entries(const Json& v, KeyOrder order) {
  // A bad record discards the ones decoded before it; the caller gets the whole list or an error.
  return decode_list<Entry>(v, order, decode_entry);
}

Result<std::vector<Replacement>> decode_replacements(const Json& v, KeyOrder order) {
  return decode_list<Replacement>(v, order, decode_replacement);
}

Result<std::vector<Snippet>> decode_snippets(const Json& v, KeyOrder order) {
  return decode_list<Snippet>(v, order, decode_snippet);
}

std::string entries_json_text(const std::vector<Entry>& entries, JsonStyle style) {
  return list_json_text(entries, style, write_entry);
}

std::string replacements_json_text(const std::vector<Replacement>& rules, JsonStyle style) {
  return list_json_text(rules, style, write_replacement);
}

std::string snippets_json_text(const std::vector<Snippet>& snippets, JsonStyle style) {
  return list_json_text(snippets, style, write_snippet);
}

}  // namespace morvane
