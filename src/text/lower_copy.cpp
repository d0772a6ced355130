/*
 * ICU lower-cases the text and records its edits, from which the byte map back to the original is
 * filled. If either step fails, the copy is the text itself, not lowered, with each position
 * mapped to itself.
 */
#include "text/lower_copy.h"

#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/edits.h>

namespace morvane {

namespace {

LowerCopy identity_copy(std::string_view text) {
  LowerCopy copy{std::string(text), std::vector<size_t>(text.size() + 1)};
  for (size_t i = 0; i <= text.size(); ++i) copy.origin[i] = i;
  return copy;
}

}  // namespace

LowerCopy lower_copy(std::string_view text) {
  LowerCopy copy;
  icu::Edits edits;
  UErrorCode status = U_ZERO_ERROR;
  icu::StringByteSink<std::string> sink(&copy.text);
  icu::CaseMap::utf8ToLower("", 0, icu::StringPiece(text.data(), static_cast<int32_t>(text.size())),
                            sink, &edits, status);
  if (U_FAILURE(status)) return identity_copy(text);

  // Prefilling with the original size gives the end position its value; the loop below writes only
  // positions before it.
  copy.origin.assign(copy.text.size() + 1, text.size());
  icu::Edits::Iterator it = edits.getFineIterator();
  while (it.next(status)) {
    auto src = static_cast<size_t>(it.sourceIndex());
    auto dst = static_cast<size_t>(it.destinationIndex());
    auto len = static_cast<size_t>(it.newLength());
    // An unchanged span maps byte for byte; a changed character maps as a whole to its start.
    for (size_t i = 0; i < len && dst + i < copy.text.size(); ++i) {
      // For "İa", the first letter grows from 2 bytes to 3, so the map is 0, 0, 0, 2 and 3 for the
      // end.
      copy.origin[dst + i] = it.hasChange() ? src : src + i;
    }
  }
  if (U_FAILURE(status)) return identity_copy(text);
  return copy;
}

}  // namespace morvane
