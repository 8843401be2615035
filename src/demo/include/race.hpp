// SPDX-License-Identifier: MIT
#pragma once
// A race: the player's games on the slope of one game of another run, with that game's skier
// beside them as a ghost. The random numbers a frame draws never depend on the skier, so a game
// that begins from the raced game's random state has its trees and flags frame by frame until a
// skier hits a tree. Both the state and the ghost's track are found by replaying the raced run
// unseen, as a playback of the race finds them again.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "demo_file.hpp"
#include "demo_session.hpp"
#include "picture_overlay.hpp"
#include "play_listener.hpp"
#include "result.hpp"

namespace slope {

namespace game {
class Game;
}  // namespace game

// One frame of a game's skier, as the frame left it: its column, its direction and the score.
struct GhostFrame {
  std::uint8_t column = 0;  // the skier's column, 2 to 27
  std::int8_t direction = 0;
  int score = 0;
  friend bool operator==(const GhostFrame&, const GhostFrame&) = default;
};

// A game of a run, found by replaying it: where its slope begins and its skier frame by frame.
struct RacedGame {
  int game = 0;                    // its place in its run, from 1
  std::uint32_t random_state = 0;  // the random state as the game set its clock
  std::vector<GhostFrame> frames;  // frame 1 first; the last is the frame it hit its tree in
  PlayedGame played;
};

// Why a game cannot be raced: one line, and the status a run that asked for it ends with.
struct RaceError {
  int status = 0;
  std::string message;
  PastLimit past = PastLimit::none;  // the limit the replay of the raced run went past
};

// Replays `run` unseen and gives its `game`th game, or its best (the highest score that came to
// YOUR DEAD; the first of equals) without one. `name` is how messages call the run. Fails when
// the run does not play to its end or has no such game that ended.
Result<RacedGame, RaceError> find_raced_game(const ParsedDemo& run, const std::string& name,
                                             std::optional<int> game,
                                             const PlaybackLimits& limits = {});

// The slope a recorded run's games began on: a race's (its raced game found by replaying its
// raced run), a daily run's, or none for a run the time of day seeded.
Result<std::optional<RunSlope>, RaceError> recorded_slope(const ParsedDemo& demo,
                                                          const std::string& name,
                                                          const PlaybackLimits& limits = {});

// A race, ready to play or to play back: the game raced and the run it is in.
struct Race {
  RacedGame raced;
  std::shared_ptr<const ParsedDemo> run;
};

// The race of the `game`th game of `run`, or of its best without one, found by replaying it;
// `name` is how messages call the run.
Result<std::shared_ptr<const Race>, RaceError> race_against(ParsedDemo run, const std::string& name,
                                                            std::optional<int> game);

// A race's result, once the player's game came to YOUR DEAD.
struct RaceResult {
  PlayedGame player;
  PlayedGame ghost;
};

// "Race 1: you 230 in 0:45, the ghost 310 in 1:02: the ghost went 255 frames further"
std::string race_result_line(int number, const RaceResult& result);

// The race as the player sees it: the ghost on the slope frame by frame, and where it hit its
// tree marked for a moment; the two scores in the panel's empty stretch at the top right; the
// result over the slope at YOUR DEAD. It draws over the picture only, never over the player's
// skier, a tree or the flag (the ghost stands on blank cells alone), and keeps each result.
class RaceWatch final : public PlayListener, public PictureOverlay {
 public:
  // Both outlive the run.
  RaceWatch(const RacedGame& raced, const game::Game& game);

  void game_begun() override;
  void frame_shown() override;
  void game_ended(int survived_s) override;
  void draw(platform::ScreenImage& picture) const override;

  // Each of the player's games that came to YOUR DEAD, in order.
  const std::vector<RaceResult>& results() const { return results_; }

 private:
  void draw_ghost(platform::ScreenImage& picture) const;
  void draw_scores(platform::ScreenImage& picture) const;
  void draw_result(platform::ScreenImage& picture, const RaceResult& result) const;

  const RacedGame& raced_;
  const game::Game& game_;
  bool in_game_ = false;
  std::int64_t frames_ = 0;  // of the player's game now
  std::vector<RaceResult> results_;
};

}  // namespace slope
