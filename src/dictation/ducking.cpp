#include "dictation/ducking.h"

namespace morvane {

OutputDucking::OutputDucking(OutputVolume& volume, Clock& clock)
    : volume_(volume), clock_(clock), worker_([this] { run(); }) {}

OutputDucking::~OutputDucking() {
  {
    std::lock_guard lock(mu_);
    pending_.reset();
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
  pending_.reset();
  restore_wanted_ = false;
  restore_locked();
}

void OutputDucking::settle() {
  std::unique_lock lock(mu_);
  changed_ = true;
  wake();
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
  if (ducked_) return;
  Result<float> current = volume_.volume();
  if (!current) return;
  const float target = static_cast<float>(percent) / 100.0f;
  if (*current > target && volume_.set_volume(target)) {
    ducked_ = true;
    saved_volume_ = *current;
  }
}

void OutputDucking::restore_locked() {
  if (!ducked_) return;
  ducked_ = false;
  (void)volume_.set_volume(saved_volume_);
}

}  // namespace morvane
