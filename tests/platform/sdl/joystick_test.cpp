// SPDX-License-Identifier: MIT
#include "sdl/joystick.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <memory>
#include <vector>

#include "devices.hpp"
#include "headless/headless_machine.hpp"
#include "services.hpp"

namespace slope::platform::sdl {
namespace {

// SDL's virtual joysticks stand in for devices plugged in; the game's services read them through
// SdlJoystick as they would a real one.
class SdlJoystickTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = SdlJoystick::open();
    ASSERT_TRUE(opened) << opened.error();
    joystick_ = std::move(opened).value();
    const Devices headless = machine_.devices();
    devices_ = std::make_unique<Devices>(
        Devices{headless.display, headless.keyboard, *joystick_, headless.tones, headless.clock});
    services_ = std::make_unique<Services>(*devices_, ServicesOptions{});
  }
  void TearDown() override {
    for (int i = SDL_NumJoysticks() - 1; i >= 0; --i) {
      if (SDL_JoystickIsVirtual(i)) SDL_JoystickDetachVirtual(i);
    }
    for (auto* handle : handles_) SDL_JoystickClose(handle);
    services_.reset();
    joystick_.reset();
  }

  // Plugs in a stick with two axes and two buttons; returns a handle to move it with.
  SDL_Joystick* plug_in() {
    const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 2, 2, 0);
    EXPECT_GE(index, 0) << SDL_GetError();
    SDL_Joystick* handle = SDL_JoystickOpen(index);
    EXPECT_NE(handle, nullptr) << SDL_GetError();
    handles_.push_back(handle);
    return handle;
  }
  static void unplug(SDL_Joystick* handle) {
    const auto id = SDL_JoystickInstanceID(handle);
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
      if (SDL_JoystickGetDeviceInstanceID(i) == id) SDL_JoystickDetachVirtual(i);
    }
  }
  // What a window's event loop does between two reads: SDL's state is brought up to date and
  // every event is taken off the queue.
  static void window_event_loop() {
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  }

  headless::HeadlessMachine machine_;
  std::unique_ptr<SdlJoystick> joystick_;
  std::unique_ptr<Devices> devices_;
  std::unique_ptr<Services> services_;
  std::vector<SDL_Joystick*> handles_;
};

// SDL left alone turns SIGINT and SIGTERM into quit events nobody reads; the program's own
// handling of them must stay.
TEST(SdlJoystickOpen, LeavesTheSignalsAlone) {
  const auto joystick = SdlJoystick::open();
  ASSERT_TRUE(joystick) << joystick.error();
  for (const int signal : {SIGINT, SIGTERM}) {
    struct sigaction action {};
    ASSERT_EQ(::sigaction(signal, nullptr, &action), 0);
    EXPECT_EQ(action.sa_handler, SIG_DFL) << signal;
  }
}

// The readings the game steers by: the ends, the centre and both sides of the 70 and 170 marks,
// for both axes of both sticks.
TEST_F(SdlJoystickTest, StickPositionsGiveTheirReadings) {
  SDL_Joystick* first = plug_in();
  SDL_Joystick* second = plug_in();
  struct Case {
    std::int16_t position;
    int reading;
  };
  constexpr Case kCases[] = {{-32768, 0},  {0, 128},     {32767, 255}, {-14849, 69}, {-14848, 70},
                             {-14592, 71}, {10751, 169}, {10752, 170}, {11008, 171}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.position);
    SDL_JoystickSetVirtualAxis(first, 0, c.position);
    SDL_JoystickSetVirtualAxis(first, 1, static_cast<std::int16_t>(-1 - c.position));
    SDL_JoystickSetVirtualAxis(second, 0, c.position);
    SDL_JoystickSetVirtualAxis(second, 1, 0);
    EXPECT_EQ(services_->read_stick(0), c.reading);
    EXPECT_EQ(services_->read_stick(1), 255 - c.reading);
    EXPECT_EQ(services_->read_stick(2), c.reading);
    EXPECT_EQ(services_->read_stick(3), 128);
  }
}

TEST_F(SdlJoystickTest, WithoutADeviceTheAxesGiveNoSignal) {
  for (const auto& reading : joystick_->measure_axes()) EXPECT_FALSE(reading.has_value());
  EXPECT_EQ(services_->read_stick(0), 0);
}

// A press seen by SDL between two reads of an even button is reported by the next read, once,
// even though it was released and a window's event loop took its events off SDL's queue.
TEST_F(SdlJoystickTest, PressReleasedBeforeTheReadIsReportedOnce) {
  plug_in();
  SDL_Joystick* second = plug_in();
  services_->read_stick(0);  // the sticks are found
  services_->enable_buttons();
  EXPECT_EQ(services_->read_button(2), 0);

  SDL_JoystickSetVirtualButton(second, 0, SDL_PRESSED);
  window_event_loop();
  SDL_JoystickSetVirtualButton(second, 0, SDL_RELEASED);
  window_event_loop();

  EXPECT_EQ(services_->read_button(3), 0) << "not held any more";
  EXPECT_EQ(services_->read_button(2), -1);
  EXPECT_EQ(services_->read_button(2), 0);
  EXPECT_EQ(services_->read_button(0), 0) << "the first stick's button was not pressed";
}

TEST_F(SdlJoystickTest, OddButtonsReportOnlyWhileHeld) {
  SDL_Joystick* first = plug_in();
  SDL_Joystick* second = plug_in();
  services_->enable_buttons();
  struct Case {
    SDL_Joystick* stick;
    int sdl_button;
    int held;  // the odd button number that reports it while held
  };
  const Case cases[] = {{first, 0, 1}, {second, 0, 3}, {first, 1, 5}, {second, 1, 7}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.held);
    SDL_JoystickSetVirtualButton(c.stick, c.sdl_button, SDL_PRESSED);
    for (int n = 1; n < 8; n += 2) EXPECT_EQ(services_->read_button(n), n == c.held ? -1 : 0);
    EXPECT_EQ(services_->read_button(c.held - 1), -1);
    SDL_JoystickSetVirtualButton(c.stick, c.sdl_button, SDL_RELEASED);
    EXPECT_EQ(services_->read_button(c.held), 0);
    // Released, and the press was already reported.
    EXPECT_EQ(services_->read_button(c.held - 1), 0);
  }
}

// Pulled out mid-game, a stick gives no signal and the game keeps its last reading; the other
// stick becomes the first; plugged in again, it is read again.
TEST_F(SdlJoystickTest, DeviceRemovedMidGame) {
  SDL_Joystick* first = plug_in();
  SDL_JoystickSetVirtualAxis(first, 0, 32767);
  EXPECT_EQ(services_->read_stick(0), 255);

  SDL_Joystick* second = plug_in();
  SDL_JoystickSetVirtualAxis(second, 0, -32768);
  services_->enable_buttons();
  SDL_JoystickSetVirtualButton(first, 1, SDL_PRESSED);
  EXPECT_EQ(services_->read_button(5), -1);

  unplug(first);
  const auto readings = joystick_->measure_axes();
  ASSERT_TRUE(readings[0].has_value()) << "the second device is now the first stick";
  EXPECT_EQ(*readings[0], 0);
  EXPECT_FALSE(readings[2].has_value());
  EXPECT_EQ(services_->read_button(5), 0);

  SDL_JoystickSetVirtualAxis(second, 0, 32767);
  EXPECT_EQ(services_->read_stick(0), 255);
  unplug(second);
  for (const auto& reading : joystick_->measure_axes()) EXPECT_FALSE(reading.has_value());
  EXPECT_EQ(services_->read_stick(0), 255) << "kept from the last reading";

  SDL_Joystick* again = plug_in();
  SDL_JoystickSetVirtualAxis(again, 0, 0);
  EXPECT_EQ(services_->read_stick(0), 128);
}

}  // namespace
}  // namespace slope::platform::sdl
