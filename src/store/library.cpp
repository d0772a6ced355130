/*
 * Copies the two library lists out of the store, turns them into JSON, and puts new lists into the
 * store before writing their files.
 */
#include "store/library.h"

namespace morvane {

Library get_library(const DataStore& store) {
  return Library{store.dictionary, store.snippets};
}

std::string library_json_text(const Library& library) {
  JsonWriter w(JsonStyle::compact);
  w.begin_object().key("replacements").begin_array();
  for (const Replacement& r : library.replacements) write_replacement(w, r);
  w.end_array().key("snippets").begin_array();
  for (const Snippet& s : library.snippets) write_snippet(w, s);
  w.end_array().end_object();
  return w.take();
}

Status save_library(DataStore& store, std::optional<std::vector<Replacement>> replacements,
                    std::optional<std::vector<Snippet>> snippets) {
  Status saved;
  if (replacements) {
    store.dictionary = std::move(*replacements);
    saved = save_dictionary_file(store);
  }
  if (snippets) {
    store.snippets = std::move(*snippets);
    Status written = save_snippets_file(store);
    // The snippets are written even after a failed dictionary write; their result is taken only
    // when no earlier failure is held.
    if (saved) saved = std::move(written);
  }
  return saved;
}

}  // namespace morvane
