// SPDX-License-Identifier: MIT
#include "app/run_path.hpp"

#include <ctime>
#include <exception>
#include <optional>
#include <string>

#include "fast_forward.hpp"
#include "game.hpp"
#include "host/scores_text.hpp"
#include "message_text.hpp"
#include "race.hpp"
#include "system/tone_relay.hpp"

namespace slope {

namespace {

// Adds each game to the best scores as it ends, with the recording of the session up to there as
// its replay, and keeps BEST beside the screen.
class ScoreWatcher final : public PlayListener {
 public:
  ScoreWatcher(Services& services, const game::Game& game, ScoreKeeper& keeper,
               const DemoSession& demo, bool keep_replays, bool easy_keys)
      : services_(services),
        game_(game),
        keeper_(keeper),
        demo_(demo),
        keep_replays_(keep_replays),
        easy_keys_(easy_keys) {
    if (const auto table = keeper_.read(); table && !table.value().empty()) {
      show(table.value().front().score);
    }
  }

  void game_ended(int survived_s) override {
    const game::GameState& state = game_.state();
    ControlMode controls = easy_keys_ ? ControlMode::keyboard_easy : ControlMode::keyboard;
    if (state.joystick_mode == 1) controls = ControlMode::joystick;
    keeper_.add(ScoreEntry{state.score, survived_s, local_date(std::time(nullptr)), controls},
                keep_replays_ ? demo_.recording() : std::string{});
    if (const auto best = keeper_.session().all_time_best) show(*best);
  }

 private:
  void show(int best) { services_.show_best("BEST " + std::to_string(best)); }

  Services& services_;
  const game::Game& game_;
  ScoreKeeper& keeper_;
  const DemoSession& demo_;
  bool keep_replays_;
  bool easy_keys_;
};

// One run of the game, to its end: its status; nothing when the player started the playback
// again, which left the display as it was.
std::optional<int> run_once(const platform::Devices& devices, const ServicesOptions& options,
                            DemoSession& demo, std::FILE* out, std::FILE* err,
                            const RunExtras& extras) {
  Services services(devices, options);
  demo.attach(services);
  if (extras.started) extras.started(services);
  // A demo's games are not the player's: neither a recording to a file nor a playback keeps
  // scores.
  ScoreKeeper* scores = demo.keeps_scores() ? extras.scores : nullptr;
  game::Game game(services);
  // A race's ghost and result, over the picture of the player's games.
  std::optional<RaceWatch> race;
  if (const Race* raced = demo.race()) {
    race.emplace(raced->raced, game);
    services.add_play_listener(*race);
    services.add_picture_overlay(*race);
  }
  std::optional<ScoreWatcher> watcher;
  int status = 1;
  std::string message;
  try {
    if (scores != nullptr) {
      watcher.emplace(services, game, *scores, demo, extras.keep_replays, options.easy_keys);
      services.add_play_listener(*watcher);
    }
    for (PlayListener* listener : extras.listeners) services.add_play_listener(*listener);
    game.run();
  } catch (const ProgramExit& e) {
    if (e.restarts()) return std::nullopt;
    status = e.status();
    message = e.message();
  } catch (const std::exception& e) {
    status = 1;
    message = e.what();
    demo.cut_short();  // a device failed: the game's reads did not end the run
  }
  try {
    services.give_back_display(false);
  } catch (const std::exception& e) {
    platform::print_message(err, e.what());
    if (status == 0) status = 1;
  }
  // The game's own screen goes with the display; what it said last is repeated here.
  if (status == 130) std::fputs("*Break*\n", out);
  if (!message.empty()) platform::print_message(err, message);
  if (scores != nullptr) report_session(*scores, out, err);
  if (race) {
    const auto& results = race->results();
    for (std::size_t i = 0; i < results.size(); ++i) {
      std::fprintf(out, "%s\n", race_result_line(static_cast<int>(i) + 1, results[i]).c_str());
    }
  }
  status = demo.finish(services, status, err);
  if (const std::string line = demo.recorded_line(); !line.empty()) {
    std::fprintf(out, "%s\n", line.c_str());
  }
  if (extras.ended) {
    const bool played_out = demo.plays_back() && status == 0 && !demo.stopped_by_player();
    extras.ended(services, {status, message, game.state().score, played_out});
  }
  return status;
}

}  // namespace

int run_game(const platform::Devices& devices, ServicesOptions options, DemoSession& demo,
             std::FILE* out, std::FILE* err, const RunExtras& extras) {
  // A playback that can be started again keeps the speaker from one start to the next.
  std::optional<platform::system::ToneRelay> relay;
  if (options.playback_controls && demo.plays_back()) relay.emplace(devices.tones);
  const platform::Devices run_devices{devices.display, devices.keyboard, devices.joystick,
                                      relay ? *relay : devices.tones, devices.clock};
  for (;;) {
    std::optional<FastForward> fast_forward;
    if (extras.replay_game > 0) {
      fast_forward.emplace(run_devices, [&demo, game = extras.replay_game] {
        const auto* counts = demo.counts();
        return counts != nullptr && counts->games >= game;
      });
    }
    if (const auto status = run_once(fast_forward ? fast_forward->devices() : run_devices, options,
                                     demo, out, err, extras)) {
      return *status;
    }
  }
}

}  // namespace slope
