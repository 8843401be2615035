// SPDX-License-Identifier: MIT
#include "sdl/joystick.hpp"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <vector>

#include "sdl/sdl_subsystem.hpp"
#include "vga/stick_axis.hpp"

namespace slope::platform::sdl {

namespace {

constexpr int kSticks = 2;
constexpr SDL_JoystickID kNoDevice = -1;

// The game port's button number for a stick's button: first stick button 1, second stick
// button 1, first stick button 2, second stick button 2. Buttons beyond the second do not exist.
constexpr int port_button(int stick, int sdl_button) {
  return sdl_button * kSticks + stick;
}

struct Stick {
  SDL_Joystick* joystick = nullptr;
  SDL_JoystickID id = kNoDevice;
};

}  // namespace

struct SdlJoystick::State {
  // Runs on whichever thread raises the event (the one that updates SDL's joystick state), before
  // the event reaches SDL's queue; it only records the press.
  static int SDLCALL watch(void* userdata, SDL_Event* event) {
    auto& self = *static_cast<State*>(userdata);
    if (event->type != SDL_JOYBUTTONDOWN || event->jbutton.button >= 2) return 0;
    for (int stick = 0; stick < kSticks; ++stick) {
      if (self.stick_ids[stick].load(std::memory_order_acquire) == event->jbutton.which) {
        self.pressed.fetch_or(1u << port_button(stick, event->jbutton.button),
                              std::memory_order_acq_rel);
      }
    }
    return 0;
  }

  // Brings SDL's state up to date and the sticks in line with the devices plugged in now.
  void update();
  void close_unused(const std::array<Stick, kSticks>& keep);

  std::unique_ptr<Subsystem> subsystem;  // first member, so the last to go

  std::array<Stick, kSticks> sticks{};       // game thread only
  std::vector<SDL_JoystickID> without_axes;  // devices that are not sticks; game thread only
  std::array<std::atomic<SDL_JoystickID>, kSticks> stick_ids{kNoDevice, kNoDevice};
  std::atomic<unsigned> pressed{0};
};

void SdlJoystick::State::update() {
  SDL_JoystickUpdate();
  // Without a window nobody takes SDL's events; joystick events are not wanted from the queue.
  SDL_FlushEvents(SDL_JOYAXISMOTION, SDL_JOYDEVICEREMOVED);

  std::array<Stick, kSticks> next{};
  int found = 0;
  const int devices = SDL_NumJoysticks();
  for (int index = 0; index < devices && found < kSticks; ++index) {
    const auto id = SDL_JoystickGetDeviceInstanceID(index);
    if (id == kNoDevice || std::ranges::find(without_axes, id) != without_axes.end()) continue;
    const auto open = std::ranges::find(sticks, id, &Stick::id);
    if (open != sticks.end()) {
      next[static_cast<std::size_t>(found++)] = *open;
      continue;
    }
    SDL_Joystick* joystick = SDL_JoystickOpen(index);
    if (joystick == nullptr) continue;
    if (SDL_JoystickNumAxes(joystick) <= 0) {
      without_axes.push_back(id);
      SDL_JoystickClose(joystick);
      continue;
    }
    next[static_cast<std::size_t>(found++)] = {joystick, id};
  }
  close_unused(next);
  sticks = next;
  for (std::size_t stick = 0; stick < sticks.size(); ++stick) {
    stick_ids[stick].store(sticks[stick].id, std::memory_order_release);
  }
}

void SdlJoystick::State::close_unused(const std::array<Stick, kSticks>& keep) {
  for (const auto& stick : sticks) {
    if (stick.joystick != nullptr && std::ranges::find(keep, stick.id, &Stick::id) == keep.end()) {
      SDL_JoystickClose(stick.joystick);
    }
  }
}

Result<std::unique_ptr<SdlJoystick>> SdlJoystick::open() {
  auto subsystem = std::make_unique<Subsystem>(SDL_INIT_JOYSTICK);
  if (!subsystem->started()) return Failure{"no joysticks: " + subsystem->error()};
  // Axes are measured when the game asks; their stream of events would only fill SDL's queue.
  SDL_EventState(SDL_JOYAXISMOTION, SDL_IGNORE);
  SDL_EventState(SDL_JOYBALLMOTION, SDL_IGNORE);
  SDL_EventState(SDL_JOYHATMOTION, SDL_IGNORE);
  SDL_EventState(SDL_JOYBUTTONDOWN, SDL_ENABLE);
  auto state = std::make_unique<State>();
  state->subsystem = std::move(subsystem);
  SDL_AddEventWatch(&State::watch, state.get());
  return std::unique_ptr<SdlJoystick>(new SdlJoystick(std::move(state)));
}

SdlJoystick::SdlJoystick(std::unique_ptr<State> state) : state_(std::move(state)) {
  state_->update();
}

SdlJoystick::~SdlJoystick() {
  // Once the watch is removed SDL no longer calls it, not even from another thread.
  SDL_DelEventWatch(&State::watch, state_.get());
  state_->close_unused({});
}

AxisReadings SdlJoystick::measure_axes() {
  state_->update();
  AxisReadings readings{};
  for (std::size_t stick = 0; stick < state_->sticks.size(); ++stick) {
    SDL_Joystick* joystick = state_->sticks[stick].joystick;
    if (joystick == nullptr) continue;
    const int axes = std::min(SDL_JoystickNumAxes(joystick), 2);
    for (int axis = 0; axis < axes; ++axis) {
      readings[stick * 2 + static_cast<std::size_t>(axis)] =
          vga::axis_reading(SDL_JoystickGetAxis(joystick, axis));
    }
  }
  return readings;
}

bool SdlJoystick::button_down(int button) {
  if (button < 0 || button >= kButtons) return false;
  state_->update();
  SDL_Joystick* joystick = state_->sticks[static_cast<std::size_t>(button % kSticks)].joystick;
  return joystick != nullptr && SDL_JoystickGetButton(joystick, button / kSticks) != 0;
}

unsigned SdlJoystick::buttons_down_since_last_call() {
  state_->update();
  unsigned down = state_->pressed.exchange(0, std::memory_order_acq_rel);
  // A button held since before the previous call was down in between too.
  for (int stick = 0; stick < kSticks; ++stick) {
    SDL_Joystick* joystick = state_->sticks[static_cast<std::size_t>(stick)].joystick;
    if (joystick == nullptr) continue;
    for (int sdl_button = 0; sdl_button < 2; ++sdl_button) {
      if (SDL_JoystickGetButton(joystick, sdl_button) != 0) {
        down |= 1u << port_button(stick, sdl_button);
      }
    }
  }
  return down;
}

}  // namespace slope::platform::sdl
