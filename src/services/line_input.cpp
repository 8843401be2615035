// SPDX-License-Identifier: MIT
#include "line_input.hpp"

#include <algorithm>
#include <vector>

#include "machine.hpp"
#include "pc_keys.hpp"

namespace slope {

namespace {

namespace key = platform::key;

// A played-back line key: one character, or code 0 and the scan code.
platform::KeyEvent key_of(const InputEvent& e) {
  if (e.text.size() == 2 && e.text[0] == '\0') {
    return platform::KeyEvent{0, static_cast<std::uint8_t>(e.text[1])};
  }
  return platform::KeyEvent{static_cast<std::uint8_t>(e.text.empty() ? 0 : e.text[0]), 0};
}

// The line editor's beep: 1000 Hz then 500 Hz, 32 music ticks each.
const std::vector<platform::Tone> kBeep = {{timer_divisor(1000), 32}, {timer_divisor(500), 32}};

struct Position {
  int row = 1;
  int column = 1;
};

// The typed line and where each of its characters stands on the screen.
class LineEditor {
 public:
  explicit LineEditor(TextScreen& screen) : screen_(screen) {}

  // Returns the line once Enter is pressed; `next_key` gives one key at a time.
  template <typename NextKey, typename Beep>
  std::string edit(NextKey next_key, Beep beep) {
    end_ = start_ = here();
    for (;;) {
      place_cursor();
      const platform::KeyEvent k = next_key();
      if (k.character == key::kEnter) {
        finish();
        return line_;
      }
      if (!handle(k)) beep();
    }
  }

 private:
  Position here() const { return {screen_.row(), screen_.column()}; }

  // Where character i stands (i may be the length: the cell after the last one).
  Position position(std::size_t i) const {
    if (i < cells_.size()) return cells_[i];
    return end_;
  }

  void place_cursor() {
    const auto p = position(cursor_);
    if (p.row >= 1) screen_.move_cursor(p.row, p.column);
  }

  // Writes the line from character `from` on, then blanks the cells of its last `blanks`
  // characters as they were, which the shorter line no longer reaches.
  void redraw(std::size_t from, std::size_t blanks) {
    if (from > line_.size()) from = line_.size();
    stale_.assign(cells_.end() - static_cast<std::ptrdiff_t>(std::min(blanks, cells_.size())),
                  cells_.end());
    auto p = position(from);
    if (p.row >= 1) {  // else scrolled off the top; nothing of it can be shown
      screen_.move_cursor(p.row, p.column);
      cells_.resize(from);
      for (std::size_t i = from; i < line_.size(); ++i) {
        cells_.push_back(here());
        if (screen_.put_char(static_cast<unsigned char>(line_[i]))) scrolled();
      }
      end_ = here();
    }
    // Blanked where they stand: writing blanks from the end of the line would wrap and scroll
    // like the text, and a line from row 25 goes on at row 24, not below.
    for (const auto& q : stale_) {
      if (q.row >= 1) screen_.put_char_at(q.row, q.column, ' ');
    }
    stale_.clear();
  }

  // Everything above row 25 has moved up a row.
  void scrolled() {
    auto up = [](Position& p) {
      if (p.row < platform::kRows) --p.row;
    };
    for (auto& p : cells_) up(p);
    for (auto& p : stale_) up(p);
    up(start_);
  }

  bool handle(const platform::KeyEvent& k) {
    if (k.character == 0) {
      switch (k.scan_code) {
        case key::kLeft:
          if (cursor_ > 0) --cursor_;
          return true;
        case key::kRight:
          if (cursor_ < line_.size()) ++cursor_;
          return true;
        case key::kEnd:
          cursor_ = line_.size();
          return true;
        case key::kInsert:
          insert_ = !insert_;
          return true;
        case key::kDelete:
          if (cursor_ < line_.size()) {
            line_.erase(cursor_, 1);
            redraw(cursor_, 1);
          }
          return true;
        default:
          return false;
      }
    }
    switch (k.character) {
      case key::kBackspace:
        if (cursor_ > 0) {
          --cursor_;
          line_.erase(cursor_, 1);
          redraw(cursor_, 1);
        }
        return true;
      case key::kEscape: {
        const auto length = line_.size();
        line_.clear();
        cursor_ = 0;
        redraw(0, length);
        return true;
      }
      default:
        break;
    }
    if (k.character < 32 || k.character == 127) return false;
    if (cursor_ == line_.size() || insert_) {
      if (line_.size() >= kLineLimit) return false;
      line_.insert(cursor_, 1, static_cast<char>(k.character));
    } else {
      line_[cursor_] = static_cast<char>(k.character);
    }
    redraw(cursor_, 0);
    ++cursor_;
    return true;
  }

  void finish() {
    const auto p = position(line_.size());
    if (p.row >= 1) screen_.move_cursor(p.row, p.column);
    screen_.line_end();
  }

  TextScreen& screen_;
  std::string line_;
  std::vector<Position> cells_;
  std::vector<Position> stale_;  // cells a redraw is to blank
  Position start_;
  Position end_;
  std::size_t cursor_ = 0;
  bool insert_ = false;
};

}  // namespace

std::optional<std::string> take_item(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size() && line[i] == ' ') ++i;
  std::string item;
  std::size_t rest = line.size();
  if (i < line.size() && line[i] == '"') {
    const auto close = line.find('"', i + 1);
    if (close == std::string_view::npos) {
      item = std::string(line.substr(i + 1));
    } else {
      item = std::string(line.substr(i + 1, close - i - 1));
      rest = close + 1;
    }
  } else {
    const auto comma = line.find(',', i);
    const auto end = comma == std::string_view::npos ? line.size() : comma;
    item = std::string(line.substr(i, end - i));
    while (!item.empty() && item.back() == ' ') item.pop_back();
    rest = end;
  }
  for (std::size_t j = rest; j < line.size(); ++j) {
    if (line[j] != ' ') return std::nullopt;
  }
  return item;
}

std::string Machine::read_line(std::string_view prompt) {
  for (;;) {
    std::string text(prompt);
    text += "? ";
    screen_.write_text(text, false);
    LineEditor editor(screen_);
    const auto line = editor.edit(
        [this]() {
          if (const auto k = replayed_line_key()) return *k;
          for (;;) {
            pump_keys();
            if (take_break()) {
              screen_.show_cursor(false);
              recorded_line_key(platform::KeyEvent{0, 0, true});
              break_program();
            }
            if (auto k = keys_.take()) {
              screen_.show_cursor(false);
              return recorded_line_key(*k);
            }
            // The cursor shows only while the editor waits for a key.
            screen_.show_cursor(true);
            // Until a key comes: the display blinks the cursor on its own.
            wait_for_key(std::nullopt);
          }
        },
        [this]() { beep(); });
    if (auto item = take_item(line)) return *item;
    screen_.write_text("?Redo from start", true);
  }
}

std::optional<platform::KeyEvent> Machine::replayed_line_key() {
  const auto* e = rules_->replay(InputRead{InputStream::line});
  if (e == nullptr) return std::nullopt;
  if (e->is_break) {
    cut_music();
    screen_.show_cursor(false);
    break_program();
  }
  return key_of(*e);
}

platform::KeyEvent Machine::recorded_line_key(platform::KeyEvent key) {
  InputEvent e{InputRead{InputStream::line}, {}, 0, key.is_break};
  if (!key.is_break) e.text = key_text(key);
  rules_->record(e);
  return key;
}

void Machine::beep() {
  // Beeps never queue behind each other: a long paste past the end of the line would otherwise
  // fill the music queue with them and hold every key behind their sound.
  const auto now = devices_.clock.now();
  if (!music_.taken_up_to(beep_end_place_) || now < beep_ends_) return;
  queue_tones(kBeep);
  beep_end_place_ = music_.pushed();
  std::uint64_t cycles = 0;
  for (const auto& tone : kBeep)
    cycles += std::uint64_t{tone.duration_ticks} * platform::kTimerCyclesPerTick;
  beep_ends_ = now + platform::timer_cycles_to_time(cycles);
}

}  // namespace slope
