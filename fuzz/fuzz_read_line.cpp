// SPDX-License-Identifier: MIT
// Random key sequences at the line input on the headless machine. Whatever is typed, the editor
// never writes outside the screen nor leaves it in a state it cannot be in, the item it returns is
// the one an independent model of the editing keys and the item rules gives, the beeps are the
// model's, and on a screen that has room the rows show exactly the prompt and the typed line.
//
// Input: byte 0 chooses the row of the prompt, byte 1 the length of the prompt and whether the
// keys arrive one at a time or all at once; every further byte is one key.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "devices.hpp"
#include "headless/headless_machine.hpp"
#include "line_input.hpp"
#include "pc_keys.hpp"
#include "services.hpp"

namespace {

namespace key = slope::platform::key;
using slope::platform::KeyEvent;
using slope::platform::MonoTime;
using slope::platform::ScreenImage;

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "fuzz_read_line: %s\n", what);
  std::abort();
}

// Thrown from the present hook once every scripted key has been taken and the editor waits on.
struct OutOfKeys {};

enum class Kind { character, left, right, end, insert, del, backspace, escape, enter, other, brk };

struct ScriptKey {
  Kind kind = Kind::character;
  KeyEvent event{};
};

// Bytes 0-15 stand for the keys that are not characters; the rest are typed as they are (so
// Backspace, Tab, Enter and Esc also come as the control characters 8, 9, 13 and 27).
ScriptKey key_of(std::uint8_t b) {
  switch (b) {
    case 0:
      return {Kind::left, {0, key::kLeft, false}};
    case 1:
      return {Kind::right, {0, key::kRight, false}};
    case 2:
      return {Kind::end, {0, key::kEnd, false}};
    case 3:
      return {Kind::insert, {0, key::kInsert, false}};
    case 4:
      return {Kind::del, {0, key::kDelete, false}};
    case 5:
      return {Kind::other, {0, key::kHome, false}};
    case 6:
      return {Kind::other, {0, key::kF1, false}};
    case 7:
      return {Kind::other, {0, key::kUp, false}};
    case 10:
      return {Kind::enter, {key::kEnter, 0x1C, false}};
    case 11:
      return {Kind::left, {0, key::kLeft, false}};
    case 12:
      return {Kind::other, {0, key::alt_letter_scan_code('x'), false}};
    case 14:
      return {Kind::brk, {0, 0, true}};
    case 15:
      return {Kind::right, {0, key::kRight, false}};
    default:
      break;
  }
  if (b == key::kBackspace) return {Kind::backspace, {b, 0x0E, false}};
  if (b == key::kEnter) return {Kind::enter, {b, 0x1C, false}};
  if (b == key::kEscape) return {Kind::escape, {b, 0x01, false}};
  if (b < 32 || b == 127) return {Kind::other, {b, 0, false}};
  return {Kind::character, {b, 0, false}};
}

// The editing keys as the line input's rules tell them, written apart from the editor itself.
struct LineModel {
  std::string line;
  std::size_t cursor = 0;
  bool insert = false;
  std::size_t widest = 0;  // the longest the line has been: the cells it may have covered
  int beeps = 0;
  // When the key being applied is taken, and when the last beep that sounded began: a beep
  // asked for before the one sounding has ended is dropped.
  std::int64_t now_ns = 0;
  std::optional<std::int64_t> last_beep_ns;

  void beep() {
    constexpr std::int64_t kBeepNs = 109'850'316;  // 64 music ticks of 2048 / 1193180 s
    if (last_beep_ns && now_ns - *last_beep_ns < kBeepNs) return;
    ++beeps;
    last_beep_ns = now_ns;
  }

  void apply(const ScriptKey& k) {
    switch (k.kind) {
      case Kind::left:
        cursor -= cursor > 0 ? 1 : 0;
        break;
      case Kind::right:
        cursor += cursor < line.size() ? 1 : 0;
        break;
      case Kind::end:
        cursor = line.size();
        break;
      case Kind::insert:
        insert = !insert;
        break;
      case Kind::del:
        if (cursor < line.size()) line.erase(cursor, 1);
        break;
      case Kind::backspace:
        if (cursor > 0) line.erase(--cursor, 1);
        break;
      case Kind::escape:
        line.clear();
        cursor = 0;
        break;
      case Kind::character:
        if (cursor < line.size() && !insert) {
          line[cursor++] = static_cast<char>(k.event.character);
        } else if (line.size() < 255) {
          line.insert(cursor++, 1, static_cast<char>(k.event.character));
        } else {
          beep();
        }
        break;
      case Kind::other:
        beep();
        break;
      case Kind::enter:
      case Kind::brk:
        break;
    }
    if (line.size() > widest) widest = line.size();
  }
};

// The item rules, written as a scan of the line from left to right.
std::optional<std::string> model_item(std::string_view line) {
  std::size_t i = line.find_first_not_of(' ');
  if (i == std::string_view::npos) return std::string();
  std::string item;
  if (line[i] == '"') {
    for (++i; i < line.size() && line[i] != '"'; ++i) item += line[i];
    if (i < line.size()) ++i;  // the closing quote
  } else {
    for (; i < line.size() && line[i] != ','; ++i) item += line[i];
    while (!item.empty() && item.back() == ' ') item.pop_back();
  }
  for (; i < line.size(); ++i) {
    if (line[i] != ' ') return std::nullopt;
  }
  return item;
}

void check_image(const ScreenImage& s) {
  if (s.cursor_row < 1 || s.cursor_row > slope::platform::kRows || s.cursor_column < 1 ||
      s.cursor_column > slope::platform::kColumns) {
    fail("cursor off the screen");
  }
  if (s.border != 0) fail("the border changed");
}

constexpr std::uint8_t kFill = 0xB0;  // the screen before the question
constexpr std::uint8_t kFillAttribute = 0x07;
constexpr std::uint8_t kTypedAttribute = 0x1E;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2 || size > 4002) return -1;
  const int start_row = 1 + data[0] % 25;
  const std::size_t prompt_length = data[1] % 32;
  const bool one_at_a_time = (data[1] & 0x80) != 0;
  std::vector<ScriptKey> keys;
  for (std::size_t i = 2; i < size; ++i) keys.push_back(key_of(data[i]));

  slope::platform::headless::HeadlessMachine machine;
  slope::Services services(machine.devices(), {});
  for (int r = 1; r <= slope::platform::kRows; ++r) {
    services.move_cursor(r, 1);
    // Column 80 of rows 24 and 25 stays empty: a character there would scroll.
    services.write_text(std::string(r >= 24 ? 79 : 80, static_cast<char>(kFill)), false);
  }
  services.move_cursor(start_row, 1);
  services.set_colour(14, 1);
  const std::string prompt(prompt_length, 'P');

  const auto typed_at = [&](std::size_t i) {
    return one_at_a_time ? MonoTime(static_cast<std::int64_t>(i) * 7'000'000) : MonoTime{0};
  };
  for (std::size_t i = 0; i < keys.size(); ++i) machine.type_key(keys[i].event, typed_at(i));
  int idle_presents = 0;
  machine.on_present([&](const ScreenImage& s) {
    check_image(s);
    if (!s.cursor_visible) fail("a wait for a key with the cursor hidden");
    // The first present with no key left may be the last picture of the break; the editor that
    // waits on shows the screen again after its wait.
    if (machine.keys_waiting() == 0 && ++idle_presents == 2) throw OutOfKeys{};
  });

  // What the model expects: the lines up to the first one with an item, or the break. Keys
  // typed all at once are all in the type-ahead buffer at the first look, so a break among them
  // comes first. Each key is taken when it is typed: a beep never holds the editor.
  LineModel model;
  std::optional<std::string> expected;
  bool must_break = false;
  bool may_break = false;
  bool first_line = true;
  bool single_line = false;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const auto& k = keys[i];
    if (k.kind == Kind::brk) {
      if (!one_at_a_time || !expected) must_break = true;
      may_break = true;
      break;
    }
    if (expected) continue;
    if (k.kind == Kind::enter) {
      const auto item = model_item(model.line);
      if (item != slope::take_item(model.line)) fail("take_item differs from the item rules");
      if (item) {
        expected = item;
        single_line = first_line;
        continue;
      }
      first_line = false;
      LineModel next;
      next.beeps = model.beeps;
      next.last_beep_ns = model.last_beep_ns;
      model = next;
      continue;
    }
    model.now_ns = typed_at(i).count();
    model.apply(k);
  }

  std::optional<std::string> returned;
  try {
    returned = services.read_line(prompt);
  } catch (const OutOfKeys&) {
    if (expected || must_break) fail("the editor asked for more keys than the model");
  } catch (const slope::ProgramExit& e) {
    if (e.status() != 130) fail("the line input ended the program with a run-time error");
    if (!may_break) fail("the line input ended the program without a break");
    if (!machine.given_back()) fail("the break left the display unrestored");
    check_image(machine.screen());
    return 0;
  }
  if (returned && must_break) fail("the break was not reported first");
  check_image(services.screen_image());
  if (returned) {
    if (!expected) fail("an item the model does not take");
    if (*returned != *expected) fail("the item differs from the model's");
    if (services.screen_image().cursor_visible) fail("the cursor still shown after the input");
  }
  // Every beep is the two tones; let them all play.
  machine.advance_by(MonoTime{std::int64_t{60'000'000'000}});
  const auto& tones = machine.played_tones();
  if (tones.size() != 2 * static_cast<std::size_t>(model.beeps))
    fail("beeps differ from the model's");
  for (std::size_t i = 0; i < tones.size(); ++i) {
    const slope::platform::Tone beep =
        i % 2 == 0 ? slope::platform::Tone{1193, 32} : slope::platform::Tone{2386, 32};
    if (tones[i].tone != beep) fail("a beep is not 1000 Hz then 500 Hz");
  }

  // With room below the prompt nothing scrolls: the rows show the prompt and the line, blanks
  // where the line once reached, and the screen as it was everywhere else.
  if (returned && single_line && start_row <= 20) {
    const auto& s = services.screen_image();
    const std::string shown = prompt + "? " + model.line;
    const std::size_t first = static_cast<std::size_t>(start_row - 1) * 80;
    const std::size_t covered = prompt.size() + 2 + model.widest;
    for (std::size_t i = 0; i < s.cells.size(); ++i) {
      const auto& cell = s.cells[i];
      if (i >= first && i < first + shown.size()) {
        if (cell.character != static_cast<std::uint8_t>(shown[i - first]) ||
            cell.attribute != kTypedAttribute) {
          fail("the line on the screen differs from the typed line");
        }
      } else if (i >= first && i < first + covered) {
        if (cell.character != ' ' || cell.attribute != kTypedAttribute) {
          fail("an edit left a character behind");
        }
      } else if (i != 23 * 80 + 79 && i != 24 * 80 + 79 &&
                 (cell.character != kFill || cell.attribute != kFillAttribute)) {
        fail("a cell outside the line changed");
      }
    }
    const int end_row = start_row + static_cast<int>(shown.size() / 80) + 1;
    if (s.cursor_row != end_row || s.cursor_column != 1) fail("the cursor is not after the line");
  }
  return 0;
}
