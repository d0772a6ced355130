// Entry points of subsystems that are not built yet, as start-up, the setup step and the quit
// call them. Each one here is a placeholder: it does nothing, logs nothing and cannot fail. The
// work that builds a subsystem replaces its entries with the real ones (in that subsystem's own
// folder) and removes them from this file; the callers stay as they are.
//
// Entry points that already exist in their subsystem's folder are used from there:
// reload_whisper_engine and reload_gigaam_engine (speech/engine_loading.h),
// install_whisper_log_hook, fix_vulkan_env and spawn_gpu_monitor (speech/compute_device.h),
// register_shortcuts (dictation/hotkeys.h), the chord, the hot-key loop and the shortcut handler
// (dictation/hotkey_loop.h, connected in app/hotkey_host.h), recording_status
// (meetings/meetings.h), load_meetings (meetings/meeting_list.h), start_call_watch, stop_meeting
// and toggle_meeting_worker (app/recorder_host.h), set_tools_dir (media/decode.h),
// start_inbox_watch (media/inbox.h) and
// refresh_davinci_script (media/davinci.h).
#pragma once

#include <filesystem>
#include <string>

#include "app/app_state.h"

namespace morvane {

// Dictation.

// Starts a recording (in note mode or not); true when one started. It plays kSpeechOnSound
// (sounds.h) when `sounds` is on; when a recording starts it sets Recording, increments
// the shell state's notice_generation, stores recording_started_at, calls show_recording_indicator
// (indicator.h), registers Escape, and starts the ducking thread and
// start_level_meter(app, stop_dictation) (level_meter.h).
bool start_dictation(const AppHandle& app, bool note_mode);
// Ends a running recording and hands the clip to the pipeline; nothing unless Recording. It
// plays kSpeechOffSound when `sounds` is on; when the clip goes to the pipeline it sets
// Processing and calls send_indicator_phase(app, Processing) before broadcast_state.
void stop_dictation(const AppHandle& app);
// As a press of the main hot key: starts a dictation when idle, stops it while recording, does
// nothing while processing.
void press_dictation_hotkey(const AppHandle& app);
// Starts a note dictation when idle, stops it while recording.
void toggle_note_dictation(const AppHandle& app);
// Pastes the last delivered text again.
void paste_last_text(const AppHandle& app);

}  // namespace morvane
