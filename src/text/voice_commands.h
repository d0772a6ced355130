// Command mode: a recognised utterance, in Russian or English, run as a command on the desktop
// instead of being typed. Web searches, opening a web site by its spoken domain, volume and
// media keys, eight keyboard shortcuts, closing a running application and opening one. Every
// action picks among the program's own targets: the spoken text only fills a percent-encoded
// search query, a checked domain name, or chooses a known window or application.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/keyboard_input.h"
#include "platform/platform.h"
#include "text/app_targets.h"
#include "util/regex.h"

namespace morvane {

// The hosts of the two search pages.
inline constexpr std::string_view kVideoSearchHost = "www.youtube.com";
inline constexpr std::string_view kWebSearchHost = "www.google.com";

// Runs the utterance as a command and returns the reply for the user: a Russian source text, or
// a translated template already filled. Never fails; an utterance that is no command gets a
// reply saying so. Blocks while keys are sent (and 150 ms before a keyboard shortcut).
std::string run_voice_command(const Platform& platform, std::string_view utterance);

// The pattern compiled case-insensitively; a pattern that does not compile is a programming
// error.
Regex compile_command_regex(std::string_view pattern);

// True when the pattern matches anywhere in the lower-cased text.
bool command_matches(std::string_view lower, const Regex& pattern);

// The rest of the utterance after the first match of the pattern in `lower` (the lower-cased
// `text`), trimmed of spaces, commas and colons; nothing when the pattern does not match. The
// rest keeps the capitals of `text` when it can be cut there at the same character.
std::optional<std::string> text_after_command(std::string_view text, std::string_view lower,
                                              const Regex& pattern);

std::string_view trim_command_rest(std::string_view text);  // " " "," ":" from both ends

// UTF-8 bytes encoded for a query string: letters, digits and "-._~" kept, space as "+",
// everything else as "%XX" (upper-case hex).
std::string percent_encode_search(std::string_view query);

// Opens the target with the desktop's default action; a failure is ignored.
void open_target(const Platform& platform, std::string_view target);

// Modifiers down in order, the key down and up, modifiers up in reverse order. Nothing is sent
// when the keyboard cannot be reached; failures are ignored.
void press_media_key(const Platform& platform, const std::vector<VirtualKey>& modifiers,
                     VirtualKey key);

// The visible, titled application windows, without this program's own; the name is the title
// after its last " - ".
std::vector<AppWindow> collect_app_windows(const std::vector<TopLevelWindow>& windows);

// Asks the application of the window to close: all of its listed windows, or only this one when
// its program is unknown.
void close_app(const Platform& platform, const AppWindow& window);

}  // namespace morvane
