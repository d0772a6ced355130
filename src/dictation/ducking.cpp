/*
 * One worker thread lowers and restores the output volume, sleeping until a requested duck falls
 * due or a restore is wanted. start_ducking_later and restore_later only record the request under
 * mu_, set changed_ and wake both places where the worker may sleep: the condition variable when
 * idle, the clock while a duck is pending. The level to give back goes to a file before the volume
 * drops, and the constructor picks up a file left behind.
 */
#include "dictation/ducking.h"

#include <charconv>
#include <string>

#include "util/files.h"
#include "util/log.h"

namespace morvane {

namespace {

// Without a precision, to_chars writes the shortest text that reads back as the same float, so
// 0.8f becomes "0.8" whatever the locale.
std::string level_text(float level) {
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, level);
  return ec == std::errc() ? std::string(buf, end) : std::string();
}

std::optional<float> parse_level(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
  float level = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), level);
  // The number must fill the whole text, so "0.5x" is rejected. The negated range test also
  // rejects NaN, which fails both comparisons.
  if (ec != std::errc() || end != text.data() + text.size() || !(level >= 0 && level <= 1.5f)) {
    return std::nullopt;
  }
  return level;
}

}  // namespace

OutputDucking::OutputDucking(OutputVolume& volume, Clock& clock,
                             std::filesystem::path saved_level_file)
    : volume_(volume), clock_(clock), saved_level_file_(std::move(saved_level_file)) {
  // Runs before the worker exists, so it needs no lock.
  restore_left_over();
  worker_ = std::thread([this] { run(); });
}

// A level file at start means the last run ended while the sound was turned down.
void OutputDucking::restore_left_over() {
  if (saved_level_file_.empty()) return;
  std::error_code ec;
  if (!std::filesystem::exists(saved_level_file_, ec)) return;
  Result<std::string> text = read_file_bytes(saved_level_file_);
  std::optional<float> level = text ? parse_level(*text) : std::nullopt;
  if (level && volume_.set_volume(*level)) {
    log_line("ducking: volume given back after an unfinished run");
  } else if (!level) {
    log_line("ducking: unreadable saved volume, left as it is");
  }
  std::filesystem::remove(saved_level_file_, ec);
}

OutputDucking::~OutputDucking() {
  {
    std::lock_guard lock(mu_);
    pending_.reset();
    // Restored on this thread, because the worker leaves its loop on quitting_ without looking at
    // outstanding requests.
    restore_locked();
    quitting_ = true;
    changed_ = true;
  }
  wake();
  worker_.join();
}

void OutputDucking::start_ducking_later(int32_t percent) {
  if (percent < 0) return;
  {
    std::lock_guard lock(mu_);
    // A repeated call replaces the pending duck and starts the delay again.
    pending_ = PendingDuck{clock_.now() + kDuckDelay, percent};
    changed_ = true;
  }
  wake();
}

void OutputDucking::restore_later() {
  {
    std::lock_guard lock(mu_);
    pending_.reset();
    restore_wanted_ = true;
    changed_ = true;
  }
  wake();
}

void OutputDucking::restore_now() {
  std::lock_guard lock(mu_);
  // No wake is needed: a worker still waiting for the old deadline then finds nothing pending and
  // goes idle.
  pending_.reset();
  restore_wanted_ = false;
  restore_locked();
}

void OutputDucking::settle() {
  std::unique_lock lock(mu_);
  changed_ = true;
  wake();
  // worker_waiting_ stays true until a woken worker has the lock back, so due work is checked as
  // well.
  idle_cv_.wait(lock, [this] { return quitting_ || (worker_waiting_ && !has_due_work_locked()); });
}

void OutputDucking::wake() {
  work_cv_.notify_all();
  clock_.wake_all();
}

bool OutputDucking::has_due_work_locked() const {
  return restore_wanted_ || (pending_ && clock_.now() >= pending_->at);
}

void OutputDucking::run() {
  std::unique_lock lock(mu_);
  while (!quitting_) {
    // Restore goes first: restore_later clears pending_, so a duck present beside it was requested
    // afterwards.
    if (restore_wanted_) {
      restore_wanted_ = false;
      restore_locked();
      continue;
    }
    if (pending_ && clock_.now() >= pending_->at) {
      const int32_t percent = pending_->percent;
      pending_.reset();
      duck_locked(percent);
      continue;
    }
    // Cleared under the lock, so a request arriving once the lock is released sets it again and
    // ends the wait.
    changed_ = false;
    worker_waiting_ = true;
    idle_cv_.notify_all();
    if (pending_) {
      // Only a pending duck waits on the clock, so an idle worker leaves the clock alone.
      const SteadyTime deadline = pending_->at;
      lock.unlock();
      clock_.wait_until(deadline, [this] { return changed_.load(); });
      lock.lock();
    } else {
      work_cv_.wait(lock, [this] { return changed_.load(); });
    }
    worker_waiting_ = false;
  }
  idle_cv_.notify_all();
}

// Lowers the volume to the target when it is louder; any failure leaves everything as it was.
void OutputDucking::duck_locked(int32_t percent) {
  // A second duck would save the lowered level as the one to give back.
  if (ducked_) return;
  Result<float> current = volume_.volume();
  if (!current) return;
  const float target = static_cast<float>(percent) / 100.0f;
  // With percent 20 the target is 0.2: a current 0.8 is saved and lowered, while 0.15 stays.
  if (*current <= target) return;
  // Kept before the volume goes down, so there is no moment a kill would lose it.
  if (!saved_level_file_.empty()) {
    if (Status kept = write_file_atomic(saved_level_file_, level_text(*current)); !kept) {
      log_line("ducking: cannot keep the volume to give back: " + kept.error());
    }
  }
  if (volume_.set_volume(target)) {
    ducked_ = true;
    saved_volume_ = *current;
  } else {
    forget_saved_level();
  }
}

void OutputDucking::restore_locked() {
  if (!ducked_) return;
  ducked_ = false;
  // If this fails, the file stays for the next start to use.
  if (volume_.set_volume(saved_volume_)) forget_saved_level();
}

void OutputDucking::forget_saved_level() {
  std::error_code ec;
  if (!saved_level_file_.empty()) std::filesystem::remove(saved_level_file_, ec);
}

}  // namespace morvane
