// The small user-data records: one history item, one dictionary rule, one snippet; how they are
// written and read. Each reads from an object of named members or from an array of the members
// in field order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "store/json_decode.h"
#include "util/json_text.h"
#include "util/result.h"

namespace morvane {

// One history item.
struct Entry {
  int64_t date = 0;  // creation time, whole Unix seconds
  std::string text;
  float seconds = 0;                 // length of the recording; 0 when there was none
  std::string source = "dictation";  // "dictation", "note", "file" or "link"
  std::optional<std::string> title;

  bool operator==(const Entry&) const = default;
};

// One dictionary rule: what recognition writes, and what to write instead.
struct Replacement {
  std::string from;
  std::string to;

  bool operator==(const Replacement&) const = default;
};

// A spoken trigger and the text it inserts.
struct Snippet {
  std::string trigger;
  std::string text;

  bool operator==(const Snippet&) const = default;
};

void write_entry(JsonWriter& writer, const Entry& entry);
void write_replacement(JsonWriter& writer, const Replacement& rule);
void write_snippet(JsonWriter& writer, const Snippet& snippet);

Result<Entry> decode_entry(const Json& value, KeyOrder order);
Result<Replacement> decode_replacement(const Json& value, KeyOrder order);
Result<Snippet> decode_snippet(const Json& value, KeyOrder order);

Result<std::vector<Entry>> decode_entries(const Json& value, KeyOrder order);
Result<std::vector<Replacement>> decode_replacements(const Json& value, KeyOrder order);
Result<std::vector<Snippet>> decode_snippets(const Json& value, KeyOrder order);

// A whole list as one JSON array in the given form.
std::string entries_json_text(const std::vector<Entry>& entries, JsonStyle style);
std::string replacements_json_text(const std::vector<Replacement>& rules, JsonStyle style);
std::string snippets_json_text(const std::vector<Snippet>& snippets, JsonStyle style);

// Writes each element of a list with `write_one` inside one array.
template <class T, class WriteOne>
std::string list_json_text(const std::vector<T>& items, JsonStyle style, WriteOne write_one) {
  JsonWriter w(style);
  w.begin_array();
  for (const T& item : items) write_one(w, item);
  w.end_array();
  return w.take();
}

}  // namespace morvane
