// SPDX-License-Identifier: MIT
// The listeners to the play: every one hears each game begin and end, each frame and the end of
// the run, in order, however the run ends.

#include <functional>
#include <string>

#include "services_fixture.hpp"

namespace slope::testing {
namespace {

// What a listener heard, in order; and whether the display was given back when the run ended.
class Heard final : public PlayListener {
 public:
  explicit Heard(const HeadlessMachine& machine) : machine_(machine) {}
  void game_begun() override { told += "begun "; }
  void frame_shown() override { told += "frame "; }
  void game_ended(int survived_s) override { told += "ended " + std::to_string(survived_s) + " "; }
  void run_ending(int status, const std::string& message) override {
    told += "ending " + std::to_string(status) + (message.empty() ? "" : " " + message) + " ";
    given_back_at_end = machine_.given_back();
  }
  std::string told;
  bool given_back_at_end = false;

 private:
  const HeadlessMachine& machine_;
};

TEST_F(ServicesTest, EveryListenerHearsEachGameItsFramesAndTheEndOfTheRun) {
  Heard first(machine);
  Heard second(machine);
  services->add_play_listener(first);
  services->add_play_listener(second);
  services->read_clock();  // the seed's reading: no game is on yet
  services->set_clock("00:00:00");
  services->read_clock();
  machine.advance_by(2600ms);
  services->read_clock();
  // The game-over wait ends the game: 2.6 s, as TIME showed it, rounded.
  machine.type_key(char_key('x'));
  services->wait_for_input();
  services->poll_key();
  // Waiting again ends nothing more.
  machine.type_key(char_key('x'));
  services->wait_for_input();
  services->poll_key();
  services->set_clock("00:00:00");
  services->read_clock();
  // So does switching the buttons on, and then reading a line.
  services->enable_buttons();
  machine.type_text("Q\r");
  services->read_line("");
  const auto exit = exit_of([&] { services->end_program(); });
  ASSERT_TRUE(exit.has_value());
  EXPECT_EQ(first.told, "begun frame frame ended 3 begun frame ended 0 ending 0 ");
  EXPECT_EQ(second.told, first.told);
  EXPECT_TRUE(first.given_back_at_end);
}

TEST_F(ServicesTest, EachEndOfTheRunIsToldWithItsStatusOnceTheDisplayIsGivenBack) {
  struct Ending {
    const char* name;
    std::function<void(Services&, HeadlessMachine&)> end;
    const char* told;
  };
  const Ending endings[] = {
      {"a run-time error", [](Services& s, HeadlessMachine&) { s.read_stick(4); },
       "ending 1 Illegal function call "},
      {"the break at the question",
       [](Services& s, HeadlessMachine& m) {
         m.press_break();
         s.read_line("");
       },
       "ending 130 "},
      {"a closed window",
       [](Services& s, HeadlessMachine& m) {
         m.request_end(0, m.now());
         s.poll_key();
       },
       "ending 0 "},
      {"Q in the pause",
       [](Services& s, HeadlessMachine& m) {
         s.set_clock("00:00:00");
         m.type_key(char_key('P'));
         m.type_key(char_key('Q'), m.now() + 1s);
         s.finish_frame();
       },
       "begun ending 0 "},
  };
  for (const auto& ending : endings) {
    HeadlessMachine m;
    Services s(m.devices(), {});
    Heard heard(m);
    s.add_play_listener(heard);
    const auto exit = exit_of([&] { ending.end(s, m); });
    ASSERT_TRUE(exit.has_value()) << ending.name;
    EXPECT_EQ(heard.told, ending.told) << ending.name;
    EXPECT_TRUE(heard.given_back_at_end) << ending.name;
  }
}

TEST_F(ServicesTest, AListenerRemovedHearsNothingMoreAndTheOthersGoOn) {
  Heard kept(machine);
  Heard removed(machine);
  services->add_play_listener(removed);
  services->add_play_listener(kept);
  services->set_clock("00:00:00");
  services->remove_play_listener(removed);
  services->read_clock();
  EXPECT_EQ(removed.told, "begun ");
  EXPECT_EQ(kept.told, "begun frame ");
}

}  // namespace
}  // namespace slope::testing
