// Percent-encoding of text for addresses.
#pragma once

#include <string>
#include <string_view>

namespace morvane {

// Keeps A–Z, a–z, 0–9 and "-._~"; every other byte becomes "%XX" (upper-case hex). With
// `space_as_plus` a space becomes "+", as in the query string of a web form.
std::string percent_encode(std::string_view text, bool space_as_plus = false);

// Keeps only ASCII letters and digits; every other byte of the text becomes "%XX" (upper-case
// hex), the space included.
std::string percent_encode_query(std::string_view text);

}  // namespace morvane
