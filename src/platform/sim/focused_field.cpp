/*
 * Models a text field that takes key events and can be read back, with pastes that may land late.
 * Keys insert or edit text, or queue the clipboard's content with a due time. No timer runs: due
 * pastes are applied when another paste is made or the text is read, so text_ alone can lag behind
 * the clock.
 */
#include "platform/sim/focused_field.h"

#include "util/unicode.h"

namespace morvane::sim {

std::optional<std::string> SimFocusedField::focused_text() {
  Millis delay{0};
  {
    // The lock covers only this copy, so keys can still reach the field during the sleep.
    std::lock_guard lock(mu_);
    delay = behaviour_.read_delay;
  }
  // A slow service reads the field when it answers, not when it was asked.
  if (delay > Millis(0)) clock_.sleep_for(delay);
  std::lock_guard lock(mu_);
  if (!behaviour_.readable || behaviour_.read_only) return std::nullopt;
  apply_due_pastes();
  return behaviour_.reads_as ? behaviour_.reads_as(text_) : text_;
}

void SimFocusedField::on_key(const KeyEvent& e) {
  // Modifiers are updated before key releases are dropped below; otherwise a released Shift or
  // Control would stay held.
  if (e.key == vk::kShift) shift_ = e.down;
  if (e.key == vk::kControl) control_ = e.down;
  if (!e.down) return;
  if (e.text != 0) {
    std::lock_guard lock(mu_);
    if (behaviour_.takes_typing && !behaviour_.read_only) {
      std::string typed;
      append_utf8(typed, e.text);
      insert(typed);
    }
    return;
  }
  // paste() takes mu_ itself, so both paste shortcuts are handled before this method locks it.
  if (control_ && e.key == 'V') return paste(behaviour_.takes_ctrl_v);
  if (shift_ && e.key == vk::kInsert) return paste(behaviour_.takes_shift_insert);
  std::lock_guard lock(mu_);
  if (control_ && e.key == 'C' && !selection_.empty()) {
    (void)clipboard_.set_text(selection_);
  } else if (e.key == vk::kEnter && behaviour_.takes_typing && !behaviour_.read_only) {
    if (shift_) {
      text_ += "\n";
    } else {
      ++plain_enters_;
    }
  } else if (e.key == vk::kBackspace && !text_.empty()) {
    // Going through UTF-32 removes a whole code point; "é" can take two bytes in UTF-8, and
    // dropping one would leave broken text.
    std::u32string chars = to_u32(text_);
    chars.pop_back();
    text_ = to_utf8(chars);
  }
}

void SimFocusedField::paste(bool allowed) {
  // The text is taken now, so a clipboard change during the delay does not alter what gets pasted.
  std::optional<std::string> clip = clipboard_.text();
  std::lock_guard lock(mu_);
  if (!allowed || behaviour_.read_only || !clip) return;
  pending_.push_back({clock_.now() + behaviour_.paste_delay, *clip});
  apply_due_pastes();
}

void SimFocusedField::apply_due_pastes() {
  SteadyTime now = clock_.now();
  // Stops at the first paste not yet due, so pastes land in the order made even if paste_delay was
  // shortened between them.
  while (!pending_.empty() && pending_.front().due <= now) {
    insert(pending_.front().text);
    pending_.erase(pending_.begin());
  }
}

void SimFocusedField::insert(const std::string& text) {
  // The selection is known only by its text, and its last occurrence is replaced: "a b a" with "a"
  // selected becomes "a b x" when "x" is inserted. A selection not found means the text is
  // appended.
  size_t at = selection_.empty() ? std::string::npos : text_.rfind(selection_);
  if (at == std::string::npos) {
    text_ += text;
    return;
  }
  text_.replace(at, selection_.size(), text);
  selection_.clear();
}

void SimFocusedField::set_behaviour(FieldBehaviour behaviour) {
  std::lock_guard lock(mu_);
  behaviour_ = std::move(behaviour);
}

void SimFocusedField::set_text(std::string text) {
  std::lock_guard lock(mu_);
  text_ = std::move(text);
}

void SimFocusedField::set_selection(std::string selection) {
  std::lock_guard lock(mu_);
  selection_ = std::move(selection);
}

std::string SimFocusedField::text() {
  std::lock_guard lock(mu_);
  apply_due_pastes();
  return text_;
}

int SimFocusedField::plain_enters() const {
  std::lock_guard lock(mu_);
  return plain_enters_;
}

void SimFocusedField::user_acts(const std::string& typed) {
  std::lock_guard lock(mu_);
  text_ += typed;
  // Only this method sets the time; input through on_key leaves it alone.
  last_user_input_ = clock_.now();
}

std::optional<SteadyTime> SimFocusedField::last_user_input() const {
  std::lock_guard lock(mu_);
  return last_user_input_;
}

}  // namespace morvane::sim
