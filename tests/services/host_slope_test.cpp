// SPDX-License-Identifier: MIT
// What a host puts around the game through the services: the slope a game begins on, and what it
// draws over the picture. Neither touches the game's own screen or its draws otherwise.

#include <string>
#include <vector>

#include "random.hpp"
#include "services_fixture.hpp"

namespace slope::testing {
namespace {

// The random states each game began from, as a listener hears them.
class BeginningStates final : public PlayListener {
 public:
  explicit BeginningStates(const Services& services) : services_(services) {}
  void game_begun() override { states.push_back(services_.random_state()); }
  std::vector<std::uint32_t> states;

 private:
  const Services& services_;
};

// Three games, each drawing `draws` numbers: what the game's own seeding of `seed` gives them.
std::vector<float> three_games(Services& s, int seed, int draws) {
  std::vector<float> numbers;
  s.seed_random(seed);
  for (int game = 0; game < 3; ++game) {
    s.set_clock("00:00:00");
    for (int i = 0; i < draws; ++i) numbers.push_back(s.next_random());
  }
  return numbers;
}

TEST_F(ServicesTest, AChosenSlopeReplacesTheSeedAsTheClockIsSetForOneGameOrEvery) {
  constexpr std::uint32_t kChosen = 0xC0FFEE;
  struct Case {
    const char* name;
    bool every_game;
  };
  for (const auto& c : {Case{"the next game", false}, Case{"every game", true}}) {
    SCOPED_TRACE(c.name);
    restart();
    BeginningStates heard(*services);
    services->add_play_listener(heard);
    services->begin_games_at(kChosen, c.every_game);
    // Nothing changes before the game begins: the seeding is the game's own.
    services->seed_random(7);
    EXPECT_EQ(services->random_state(), 7u * 256 + RandomGenerator::kStart);
    const auto numbers = three_games(*services, 7, 5);

    RandomGenerator expected;
    expected.set_state(kChosen);
    ASSERT_EQ(heard.states.size(), 3u);
    EXPECT_EQ(heard.states[0], kChosen);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(numbers[i], expected.next()) << "draw " << i;
    if (c.every_game) {
      EXPECT_EQ(heard.states[1], kChosen);
      EXPECT_EQ(heard.states[2], kChosen);
      EXPECT_EQ(std::vector<float>(numbers.begin() + 5, numbers.begin() + 10),
                std::vector<float>(numbers.begin(), numbers.begin() + 5));
    } else {
      // The later games go on from where the first one left the generator, as in any run.
      EXPECT_EQ(heard.states[1], expected.state());
      for (int i = 5; i < 15; ++i) EXPECT_EQ(numbers[i], expected.next()) << "draw " << i;
    }
    services->remove_play_listener(heard);
  }
}

TEST_F(ServicesTest, WithoutAChosenSlopeTheGamesDrawAsSeeded) {
  const auto numbers = three_games(*services, 1, 4);
  RandomGenerator expected;
  expected.seed(1);
  for (std::size_t i = 0; i < numbers.size(); ++i) EXPECT_EQ(numbers[i], expected.next());
}

// Writes `text` on `row` from column 1, over whatever the picture has there.
class Stamp final : public PictureOverlay {
 public:
  Stamp(std::string text, int row) : text_(std::move(text)), row_(row) {}
  void draw(platform::ScreenImage& picture) const override {
    for (std::size_t i = 0; i < text_.size(); ++i) {
      picture.at(row_, 1 + static_cast<int>(i)).character = static_cast<std::uint8_t>(text_[i]);
    }
  }

 private:
  std::string text_;
  int row_;
};

TEST_F(ServicesTest, OverlaysAreDrawnInOrderOnThePictureAndNeverOnTheScreen) {
  services->set_up_text_screen();
  services->move_cursor(1, 1);
  services->write_text("GAME", false);
  const Stamp first("AB", 1);
  const Stamp second("C", 1);
  services->add_picture_overlay(first);
  services->add_picture_overlay(second);
  services->finish_frame();
  EXPECT_EQ(shown_row(1, 1, 4), "CBME");
  EXPECT_EQ(row(1, 1, 4), "GAME");

  // The pause notice stands over the overlays, which stay under it.
  services->set_clock("00:00:00");
  machine.type_text("P");
  bool paused = false;
  machine.on_present([&](const platform::ScreenImage& picture) {
    if (platform::headless::screen_text(picture).find("PAUSED") == std::string::npos) return;
    paused = true;
    EXPECT_EQ(platform::headless::row_text(picture, 1, 1, 4), "CBME");
    machine.type_text("x");
  });
  services->finish_frame();
  EXPECT_TRUE(paused);
  EXPECT_EQ(row(1, 1, 4), "GAME");

  services->remove_picture_overlay(first);
  services->remove_picture_overlay(second);
  services->finish_frame();
  EXPECT_EQ(shown_row(1, 1, 4), "GAME");
}

}  // namespace
}  // namespace slope::testing
