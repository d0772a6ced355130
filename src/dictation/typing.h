// Pure parts of text injection: the keyboard input that types a text, and the test that tells
// whether a field's new text contains what was pasted.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/keyboard_input.h"

namespace morvane {

// Every character pressed and released as typed text (a character above U+FFFF is one
// character); a line break (CR LF, LF or a lone CR) becomes Shift+Enter. Every event carries
// kOwnInputTag.
std::vector<KeyEvent> typing_events(std::string_view text);

// True when the field text contains the first or the last 16 letters and digits of the pasted
// text, both lower-cased and reduced to letters and digits; a paste without letters or digits
// passes on any change.
bool field_shows_paste(std::string_view field_text, std::string_view pasted);

}  // namespace morvane
