// Host commands that hand work to the desktop: open an address, show a folder or a file, read
// and switch the autostart entry, and record the end of the first-run introduction. Only
// set_autostart can fail towards the page; every other refusal or failure is silent.
#pragma once

#include <string_view>

#include "app/app_state.h"
#include "util/result.h"

namespace morvane {

// Whether open_url may open the address: a prefix "https://" or "mailto:" (also alone), or
// exactly "ms-settings:privacy-microphone"; byte for byte, case-sensitive.
bool url_allowed(std::string_view url);

void open_url(const App& app, std::string_view url);
void open_data_dir(const App& app);
// Creates the folder "Audio" when missing, then shows it.
void open_audio_dir(const App& app);
// Shows the file selected in its folder; the path is made absolute against the current folder.
void reveal(const App& app, std::string_view path);
// False when the facility cannot tell.
bool get_autostart(const App& app);
Status set_autostart(const App& app, bool on);
// Sets `onboarded`, writes settings.json and broadcasts the state.
void finish_onboarding(const App& app);

}  // namespace morvane
