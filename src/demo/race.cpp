// SPDX-License-Identifier: MIT
#include "race.hpp"

#include <array>
#include <cstdio>
#include <string_view>
#include <utility>

#include "daily.hpp"
#include "devices.hpp"
#include "game.hpp"

namespace slope {

namespace {

using platform::text_attribute;

// Each game of an unseen playback as it began and as its skier went, frame by frame. A frame is
// whole when the next one shows its clock, or when the game ends in it.
class GameWatch final : public PlayListener {
 public:
  // One entry per game begun, in order, so an entry's index is the game's place in the run less
  // one. A game cut short has its entry too, which keeps the indexes in step with the list of
  // played games.
  struct Watched {
    std::uint32_t random_state = 0;
    std::vector<GhostFrame> frames;
  };

  // Has to run before the first game begins, since game_begun() reads the random state through
  // services_ unchecked. The services are given this very object, so it must stay in place while
  // they play.
  void attach(Services& services, const game::Game& game) {
    services_ = &services;
    game_ = &game;
    services.add_play_listener(*this);
  }
  // The random state is taken at once: read any later, it could have moved on with the game's
  // draws and would no longer begin the same slope.
  void game_begun() override {
    games_.push_back({services_->random_state(), {}});
    in_game_ = true;
    shown_ = 0;
  }
  // The first clock of a game finishes no frame, so it only counts. With three clocks and then the
  // end, frame 1 is added at the second clock, frame 2 at the third and frame 3 by game_ended().
  void frame_shown() override {
    if (in_game_ && shown_++ > 0) add_frame();
  }
  // No clock follows the last frame, so it is added here; without this the frame the skier hit its
  // tree in would be missing.
  void game_ended(int /*survived_s*/) override {
    if (in_game_) add_frame();
    in_game_ = false;
  }
  std::vector<Watched>& games() { return games_; }

 private:
  void add_frame() {
    const game::GameState& s = game_->state();
    games_.back().frames.push_back(
        {static_cast<std::uint8_t>(s.skier_col), static_cast<std::int8_t>(s.direction), s.score});
  }

  Services* services_ = nullptr;
  const game::Game* game_ = nullptr;
  std::vector<Watched> games_;
  bool in_game_ = false;
  int shown_ = 0;
};

std::string games_count(std::size_t games) {
  return std::to_string(games) + (games == 1 ? " game" : " games");
}

// Minutes are not padded and never turn into hours: 45 gives "0:45", 75 gives "1:15" and 3600
// gives "60:00".
std::string clock_text(int seconds) {
  char text[24];
  std::snprintf(text, sizeof text, "%d:%02d", seconds / 60, seconds % 60);
  return text;
}

// The skier's rows, and the cells of the slope a race draws on.
constexpr int kSkierTop = 19;
constexpr int kSkierRows = 3;
// Columns count from 1, as rows do.
constexpr int kSlopeLast = 29;
// The ghost: a head and a shaded body in light magenta, where the skier is cyan lines.
constexpr std::array<std::uint8_t, kSkierRows> kGhostCells = {0x01, 0xB1, 0xB0};  // ☺ ▒ ░
constexpr std::uint8_t kGhostAttribute = text_attribute(13, 0, false);
// Where it hit its tree: a burst, yellow on red, for two seconds at the usual pace; a tree's
// cell there keeps its character and is reddened behind it.
constexpr std::uint8_t kCrashCell = 0x0F;  // ☼
constexpr std::uint8_t kCrashAttribute = text_attribute(14, 4, false);
constexpr int kCrashBackground = 4;
constexpr std::int64_t kCrashMarkFrames = 30;
// The player's skier, which nothing of the race covers.
constexpr std::uint8_t kSkierAttribute = text_attribute(3, 0, false);
// The scores in the panel's empty stretch on row 1: the player's as SCORE shows its own, the
// ghost's in its badge.
constexpr int kScoresRow = 1;
constexpr int kScoresColumn = 50;
constexpr std::uint8_t kPlayerScoreAttribute = text_attribute(12, 7, false);
constexpr std::uint8_t kGhostBadgeAttribute = text_attribute(15, 5, false);
// The result at YOUR DEAD: four rows across the slope below the game's own words.
constexpr int kResultTop = 14;
// From column 2 these 28 cells end at column 29, which is kSlopeLast.
constexpr int kResultWidth = 28;
constexpr std::uint8_t kResultAttribute = text_attribute(15, 1, false);

// Only the character counts, so an empty cell with a coloured background is blank too.
bool is_blank(const platform::Cell& cell) {
  return cell.character == ' ' || cell.character == 0;
}

// The skier is known by its colour alone, so this holds only while nothing else on its rows is
// drawn in kSkierAttribute.
bool is_skier(const platform::Cell& cell) {
  return !is_blank(cell) && cell.attribute == kSkierAttribute;
}

// Text past the right edge is dropped; the row and the starting column are not checked, so callers
// must give ones on the screen.
void write(platform::ScreenImage& picture, int row, int column, std::string_view text,
           std::uint8_t attribute) {
  for (const char c : text) {
    if (column > platform::kColumns) return;
    picture.at(row, column++) = {static_cast<std::uint8_t>(c), attribute};
  }
}

// The column the skier's body stands in, for its direction's pose.
int body_column(const GhostFrame& frame) {
  // For column 10, direction 0 gives 11, direction 1 gives 10 and direction -1 gives 12.
  return frame.column + 1 - frame.direction;
}

}  // namespace

// Two records of one replay are joined by index: time_demo() tells each game's score and whether
// it ended, the GameWatch its random state and frames. A run that does not replay fails with
// kDemoMismatchStatus, a game that cannot be chosen from a good replay with kDemoFileStatus.
Result<RacedGame, RaceError> find_raced_game(const ParsedDemo& run, const std::string& name,
                                             std::optional<int> game,
                                             const PlaybackLimits& limits) {
  // Under other rules the same reads make other games: their slopes are not this program's.
  if (auto fits = rules_fit(run); !fits) {
    return Failure<RaceError>{RaceError{kDemoMismatchStatus, name + ": " + fits.error()}};
  }
  GameWatch watch;
  UnseenPlay how;
  how.limits = limits;
  how.watch = [&watch](Services& services, const game::Game& g) { watch.attach(services, g); };
  const TimedRun played = time_demo(run, name, how);
  // Tested before the other failures, so that the caller learns which limit was passed; the other
  // errors leave `past` at none.
  if (played.past != PastLimit::none) {
    return Failure<RaceError>{RaceError{kDemoMismatchStatus, played.message, played.past}};
  }
  // Only a run that plays to its end, as it was recorded, gives its slopes as they were.
  if (!played.unplayed.empty())
    return Failure<RaceError>{RaceError{kDemoMismatchStatus, played.unplayed}};
  // A status other than 0 without a message is let through, unless it is the mismatch status
  // itself.
  if (played.status == kDemoMismatchStatus || (played.status != 0 && !played.message.empty())) {
    return Failure<RaceError>{RaceError{kDemoMismatchStatus, played.message}};
  }
  const auto& games = played.games;
  // The size of the list stands for "none chosen yet".
  std::size_t chosen = games.size();
  if (game) {
    // The test against 1 is needed for 0, which would pass the second test and then give index -1.
    if (*game < 1 || static_cast<std::size_t>(*game) > games.size()) {
      return Failure<RaceError>{RaceError{
          kDemoFileStatus, name + " holds " + games_count(games.size()) + ": there is no game " +
                               std::to_string(*game) + " to race"}};
    }
    chosen = static_cast<std::size_t>(*game - 1);
    if (!games[chosen].ended) {
      return Failure<RaceError>{
          RaceError{kDemoFileStatus, name + ": game " + std::to_string(*game) +
                                         " was cut short before YOUR DEAD; only a "
                                         "game that ended can be raced"}};
    }
  } else {
    for (std::size_t i = 0; i < games.size(); ++i) {
      // The test for "none yet" comes first, as games[chosen] would then be past the end. The
      // strict comparison keeps the first of equals: of scores 200, 310 and 310 the second game is
      // chosen.
      if (games[i].ended && (chosen == games.size() || games[i].score > games[chosen].score)) {
        chosen = i;
      }
    }
    if (chosen == games.size()) {
      return Failure<RaceError>{RaceError{
          kDemoFileStatus, name + ": none of its games came to YOUR DEAD, so none can be raced"}};
    }
  }
  auto& watched = watch.games();
  // The index comes from the other list, so it is checked before it is used on this one.
  if (chosen >= watched.size()) {
    return Failure<RaceError>{
        RaceError{kDemoMismatchStatus, name + ": its games could not be told apart"}};
  }
  return RacedGame{static_cast<int>(chosen) + 1, watched[chosen].random_state,
                   std::move(watched[chosen].frames), games[chosen]};
}

Result<std::optional<RunSlope>, RaceError> recorded_slope(const ParsedDemo& demo,
                                                          const std::string& name,
                                                          const PlaybackLimits& limits) {
  // A race comes before a daily day if a demo has both. It is the only case that replays anything,
  // and the errors of that replay, its limit included, are passed on as they are.
  if (demo.race) {
    auto raced = find_raced_game(*demo.race->run, name, demo.race->game, limits);
    if (!raced) return Failure<RaceError>{raced.error()};
    return std::optional<RunSlope>{RunSlope{raced->random_state, true}};
  }
  if (demo.daily) return std::optional<RunSlope>{RunSlope{daily_random_state(*demo.daily), false}};
  // A success holding nothing, which callers must tell apart from a failure.
  return std::optional<RunSlope>{};
}

Result<std::shared_ptr<const Race>, RaceError> race_against(ParsedDemo run, const std::string& name,
                                                            std::optional<int> game) {
  auto raced = find_raced_game(run, name, game);
  if (!raced) return Failure<RaceError>{raced.error()};
  // `run` may be moved only now that the replay has read it; the raced game keeps its own frames
  // and does not refer to the run.
  return std::make_shared<const Race>(
      Race{std::move(raced).value(), std::make_shared<const ParsedDemo>(std::move(run))});
}

// The frames played decide who went further, not the score or the time: 675 against the ghost's
// 930 gives "the ghost went 255 frames further".
std::string race_result_line(int number, const RaceResult& result) {
  const auto& you = result.player;
  const auto& ghost = result.ghost;
  std::string line = "Race " + std::to_string(number) + ": you " + std::to_string(you.score) +
                     " in " + clock_text(you.seconds) + ", the ghost " +
                     std::to_string(ghost.score) + " in " + clock_text(ghost.seconds) + ": ";
  if (you.frames == ghost.frames) {
    return line + "neck and neck, " + std::to_string(you.frames) + " frames each";
  }
  const auto by = you.frames > ghost.frames ? you.frames - ghost.frames : ghost.frames - you.frames;
  return line + (you.frames > ghost.frames ? "you" : "the ghost") + " went " + std::to_string(by) +
         (by == 1 ? " frame" : " frames") + " further";
}

RaceWatch::RaceWatch(const RacedGame& raced, const game::Game& game) : raced_(raced), game_(game) {}

void RaceWatch::game_begun() {
  in_game_ = true;
  frames_ = 0;
}

// The first clock makes this 1, the number of the frame then being played, so the ghost's matching
// frame is at index frames_ - 1.
void RaceWatch::frame_shown() {
  if (in_game_) ++frames_;
}

// An end without a begun game is ignored, so each game gives one result at most. frames_ keeps its
// value afterwards, because the scores drawn beside the result still need it.
void RaceWatch::game_ended(int survived_s) {
  if (!in_game_) return;
  in_game_ = false;
  results_.push_back({PlayedGame{game_.state().score, frames_, survived_s, true}, raced_.played});
}

void RaceWatch::draw(platform::ScreenImage& picture) const {
  if (in_game_) {
    draw_ghost(picture);
    draw_scores(picture);
  } else if (!results_.empty()) {
    draw_scores(picture);
    draw_result(picture, results_.back());
  }
}

// With five ghost frames, frames 1 to 4 show the ghost, 5 to 34 the mark at its tree, and from 35
// on nothing is drawn. An empty track returns early, before back() could be called on it.
void RaceWatch::draw_ghost(platform::ScreenImage& picture) const {
  const auto last = static_cast<std::int64_t>(raced_.frames.size());
  if (frames_ < 1 || last == 0) return;
  const auto& pictured = std::as_const(picture);
  if (frames_ < last) {
    const int column = body_column(raced_.frames[static_cast<std::size_t>(frames_ - 1)]);
    if (column < 1 || column > kSlopeLast) return;
    for (int i = 0; i < kSkierRows; ++i) {
      // Each row is tested by itself, so the ghost may be partly hidden behind whatever stands
      // there.
      if (!is_blank(pictured.at(kSkierTop + i, column))) continue;
      picture.at(kSkierTop + i, column) = {kGhostCells[static_cast<std::size_t>(i)],
                                           kGhostAttribute};
    }
    return;
  }
  if (frames_ >= last + kCrashMarkFrames) return;
  // From the frame the ghost hit its tree in, its place is marked for a moment.
  const int column = body_column(raced_.frames.back());
  if (column < 1 || column > kSlopeLast) return;
  for (int row = kSkierTop; row < kSkierTop + kSkierRows; ++row) {
    const platform::Cell cell = pictured.at(row, column);
    // Must come before the other two cases: the skier's cells are not blank, so the last one would
    // redden them.
    if (is_skier(cell)) continue;
    if (is_blank(cell)) {
      picture.at(row, column) = {kCrashCell, kCrashAttribute};
    } else {
      // Only the background changes; the character, its colour and its blinking stay.
      picture.at(row, column).attribute =
          text_attribute(platform::foreground_of(cell.attribute), kCrashBackground,
                         platform::blinking(cell.attribute));
    }
  }
}

void RaceWatch::draw_scores(platform::ScreenImage& picture) const {
  const auto last = static_cast<std::int64_t>(raced_.frames.size());
  // Past its last frame the ghost keeps its final score; before the first clock there is no frame
  // to read, and its score is 0.
  const std::int64_t ghost_frame = frames_ < last ? frames_ : last;
  const int ghost_score =
      ghost_frame > 0 ? raced_.frames[static_cast<std::size_t>(ghost_frame - 1)].score : 0;
  char you[24];
  char ghost[24];
  std::snprintf(you, sizeof you, " YOU %5d ", game_.state().score);
  std::snprintf(ghost, sizeof ghost, " GHOST %5d ", ghost_score);
  write(picture, kScoresRow, kScoresColumn, you, kPlayerScoreAttribute);
  // The badge begins where the player's text ends. With scores of up to five digits that text
  // takes 11 cells, columns 50 to 60, and the badge columns 61 to 73; a longer score pushes the
  // badge right.
  write(picture, kScoresRow, kScoresColumn + static_cast<int>(std::string_view(you).size()), ghost,
        kGhostBadgeAttribute);
}

void RaceWatch::draw_result(platform::ScreenImage& picture, const RaceResult& result) const {
  const auto& you = result.player;
  const auto& ghost = result.ghost;
  // Taken as larger less smaller, so it is never negative; the third line says whose lead it is.
  const auto by = you.frames > ghost.frames ? you.frames - ghost.frames : ghost.frames - you.frames;
  std::array<std::string, 4> lines;
  char text[64];
  std::snprintf(text, sizeof text, " YOU   %5d IN %s", you.score, clock_text(you.seconds).c_str());
  lines[0] = text;
  std::snprintf(text, sizeof text, " GHOST %5d IN %s", ghost.score,
                clock_text(ghost.seconds).c_str());
  lines[1] = text;
  lines[2] = you.frames == ghost.frames  ? " NECK AND NECK"
             : you.frames > ghost.frames ? " YOU WENT FURTHER"
                                         : " THE GHOST WENT FURTHER";
  // Built in place: GCC 12 warns wrongly about a literal + std::to_string().
  lines[3] = you.frames == ghost.frames ? " " : " BY ";
  // When level, the number is the frames both played, as the difference would be 0.
  lines[3] += std::to_string(you.frames == ghost.frames ? you.frames : by);
  lines[3] += you.frames == ghost.frames ? " FRAMES EACH" : by == 1 ? " FRAME" : " FRAMES";
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string line = lines[i].substr(0, kResultWidth);
    // Padding each line to the full width covers the slope behind it and makes the four rows, 14
    // to 17, one even box that ends above the skier's rows.
    line.resize(kResultWidth, ' ');
    write(picture, kResultTop + static_cast<int>(i), 2, line, kResultAttribute);
  }
}

}  // namespace slope
