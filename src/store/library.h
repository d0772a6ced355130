// The personal library as the library page sees it: the dictionary rules and the snippets,
// read together and replaced list by list. The caller holds the main lock.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "store/data_store.h"
#include "store/records.h"

namespace morvane {

struct Library {
  std::vector<Replacement> replacements;
  std::vector<Snippet> snippets;
};

Library get_library(const DataStore& store);
// {"replacements":[...],"snippets":[...]} in the compact form.
std::string library_json_text(const Library& library);

// Replaces each list that is given, exactly as given, and writes its file; a list not given
// stays as it is and its file is not written. A failed write keeps the new list in memory and
// answers the first failure.
Status save_library(DataStore& store, std::optional<std::vector<Replacement>> replacements,
                    std::optional<std::vector<Snippet>> snippets);

}  // namespace morvane
