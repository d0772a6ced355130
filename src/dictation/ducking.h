// Turns the computer's own sound down while the user dictates: half a second after a recording
// starts the default output's volume is lowered to the setting `duck_volume` (percent; negative:
// off), and the stop or cancel of the recording puts the previous volume back. The volume is
// only ever lowered, and the first saved level is the one given back.
//
// One worker thread, owned and joined by this object, carries out the delayed duck and the
// restore in the order they were asked for. The duck state and the pending duck sit behind one
// lock that is held across the volume calls, so a stop that comes just after the half-second
// mark either cancels the duck or restores after it: no order leaves the volume lowered.
//
// While the volume is lowered, the level to give back is kept in a file (when one is named), so
// that a program that was killed or crashed meanwhile gives it back at its next start.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>

#include "platform/output_volume.h"
#include "util/clock.h"

namespace morvane {

inline constexpr std::chrono::milliseconds kDuckDelay{500};
// The file in the data folder that holds the level to give back while the sound is lowered.
inline constexpr std::string_view kDuckedVolumeFile = "ducked-volume";

class OutputDucking {
 public:
  // `saved_level_file`, when given, holds the level to give back while the volume is lowered;
  // one left by an earlier run is given back (and removed) here.
  OutputDucking(OutputVolume& volume, Clock& clock, std::filesystem::path saved_level_file = {});
  ~OutputDucking();  // restores a lowered volume, then joins the worker
  OutputDucking(const OutputDucking&) = delete;
  OutputDucking& operator=(const OutputDucking&) = delete;

  // A recording started: lower the volume to `percent` % after the delay, unless the recording
  // stops first. A negative percent does nothing.
  void start_ducking_later(int32_t percent);
  // The recording stopped or was cancelled: drop a pending duck and restore, on the worker.
  void restore_later();
  // At quit: drop a pending duck and restore on the caller's thread before returning.
  void restore_now();
  // Waits until the worker has carried out everything due by the clock's present time.
  void settle();

 private:
  struct PendingDuck {
    SteadyTime at;
    int32_t percent;
  };
  void run();
  void duck_locked(int32_t percent);
  void restore_locked();
  void restore_left_over();
  void forget_saved_level();
  bool has_due_work_locked() const;
  void wake();  // after a change under the lock

  OutputVolume& volume_;
  Clock& clock_;
  const std::filesystem::path saved_level_file_;
  std::mutex mu_;                    // the duck lock
  std::condition_variable idle_cv_;  // the worker went idle
  std::condition_variable work_cv_;  // there is new work for an idle worker
  bool ducked_ = false;
  float saved_volume_ = 0;
  std::optional<PendingDuck> pending_;
  bool restore_wanted_ = false;
  bool quitting_ = false;
  bool worker_waiting_ = false;
  std::atomic<bool> changed_{false};
  std::thread worker_;
};

}  // namespace morvane
