// SPDX-License-Identifier: MIT
#include "app/run_plan.hpp"

#include <ctime>
#include <memory>
#include <utility>

#include "daily.hpp"
#include "demo_io.hpp"
#include "demo_link.hpp"
#include "message_text.hpp"
#include "race.hpp"

namespace slope {

namespace {

using Planned = Result<RunPlan, PlanFault>;

Planned fault(int status, std::string message) {
  return Failure<PlanFault>{PlanFault{status, std::move(message)}};
}

// What every run's demo session is told by the command line: the screen to dump, and how.
DemoOptions demo_options(const Options& options) {
  DemoOptions demo;
  demo.dump_screen = options.dump_screen_path;
  demo.force = options.force;
  demo.easy_keys = options.keys == KeyMode::easy;
  return demo;
}

// A demo argument read whole: a link or a run's text, or a file. A demo of other rules is not
// played.
Result<ParsedDemo, PlanFault> read_demo(const std::string& argument, const PlanPlace& place) {
  const bool link = is_run_link(argument);
  auto demo = link ? place.read_link(argument) : load_demo(argument);
  if (!demo) return Failure<PlanFault>{PlanFault{kDemoFileStatus, demo.error()}};
  if (auto fits = rules_fit(demo.value()); !fits) {
    return Failure<PlanFault>{
        PlanFault{kDemoMismatchStatus, demo_argument_name(argument) + ": " + fits.error()}};
  }
  return std::move(demo).value();
}

// The game's options: a recording plays at the rate it was played at, unless the command line
// gives one (the settings file's rate is the player's own games'). The hints and the playback's
// keys are the desktop's: the page has words and buttons of its own for them.
ServicesOptions services_options(const Options& options, const PlanPlace& place,
                                 const ParsedDemo* played) {
  ServicesOptions services{.frames_per_second = options.frames_per_second,
                           .easy_keys = options.keys == KeyMode::easy,
                           .hints = options.hints && !place.page,
                           .playback_controls = !place.page};
  if (played != nullptr && !options.frames_per_second_given) {
    if (const auto rate =
            recorded_frame_rate(played->runs, kMinFramesPerSecond, kMaxFramesPerSecond)) {
      services.frames_per_second = *rate;
    }
  }
  return services;
}

PlayPlan play_plan(const Options& options, const PlanPlace& place, DemoOptions demo) {
  PlayPlan plan;
  plan.front_end = place.page       ? FrontEnd::page
                   : options.window ? FrontEnd::window
                                    : FrontEnd::terminal;
  plan.mute = options.mute;
  plan.services = services_options(options, place, demo.demo ? &*demo.demo : nullptr);
  plan.demo = std::move(demo);
  return plan;
}

// One plan for each mode the command line asks for.
Planned plan_for(const mode::Help&, const Options&, const PlanPlace&) {
  return RunPlan{step::Usage{}};
}
Planned plan_for(const mode::Version&, const Options&, const PlanPlace&) {
  return RunPlan{step::Version{}};
}
Planned plan_for(const mode::Scores&, const Options&, const PlanPlace&) {
  return RunPlan{step::Scores{}};
}

Planned plan_for(const mode::Verify& asked, const Options& options, const PlanPlace&) {
  return RunPlan{step::Verify{asked.source, demo_options(options)}};
}

Planned plan_for(const mode::Share& asked, const Options& options, const PlanPlace&) {
  return RunPlan{step::Share{asked.source, options.share_url}};
}

Planned plan_for(const mode::Submit& asked, const Options& options, const PlanPlace&) {
  if (options.board_url.empty()) {
    return fault(2, "--submit needs a board: board_url = https://... in the settings file");
  }
  if (options.name.empty()) {
    return fault(2, "--submit needs a name: --name NAME, or name = NAME in the settings file");
  }
  return RunPlan{step::Submit{asked.source, options.board_url, options.name}};
}

Planned plan_for(const mode::TimeDemo& asked, const Options& options, const PlanPlace& place) {
  auto read = read_demo(asked.demo, place);
  if (!read) return Failure<PlanFault>{read.error()};
  DemoOptions demo = demo_options(options);
  demo.mode = DemoMode::time;
  demo.path = demo_argument_name(asked.demo);
  demo.demo = std::move(read).value();
  demo.demo_is_file = !is_run_link(asked.demo);
  return RunPlan{step::TimeDemo{std::move(demo)}};
}

Planned plan_for(const mode::Play&, const Options& options, const PlanPlace& place) {
  return RunPlan{play_plan(options, place, demo_options(options))};
}

Planned plan_for(const mode::Record& asked, const Options& options, const PlanPlace& place) {
  DemoOptions demo = demo_options(options);
  demo.mode = DemoMode::record;
  demo.path = asked.file;
  return RunPlan{play_plan(options, place, std::move(demo))};
}

Planned plan_for(const mode::PlayDemo& asked, const Options& options, const PlanPlace& place) {
  auto read = read_demo(asked.demo, place);
  if (!read) return Failure<PlanFault>{read.error()};
  DemoOptions demo = demo_options(options);
  demo.mode = DemoMode::play;
  demo.path = demo_argument_name(asked.demo);
  demo.demo = std::move(read).value();
  demo.demo_is_file = !is_run_link(asked.demo);
  // In the page a link ends where the run did, and the page says what replaying it gave.
  if (place.page && !demo.demo_is_file) demo.cut_short_note = "";
  return RunPlan{play_plan(options, place, std::move(demo))};
}

Planned plan_for(const mode::Replay& asked, const Options& options, const PlanPlace& place) {
  auto best = best_game_replay(place.data_directory, asked.rank, place.err);
  if (!best) return fault(kDemoFileStatus, best.error());
  DemoOptions demo = demo_options(options);
  demo.mode = DemoMode::play;
  demo.path = best->name;
  demo.demo = best->demo;
  // Its end is the game's "YOUR DEAD": the line after the run says what was replayed.
  demo.cut_short_note = "";
  PlayPlan plan = play_plan(options, place, std::move(demo));
  plan.replay = std::move(best).value();
  plan.replay_rank = asked.rank;
  return RunPlan{std::move(plan)};
}

// The run a race races, read whole: the replay of a best game (whose game is the one raced,
// unless --game picks another), or a demo argument. A run of other rules is not raced.
Result<std::shared_ptr<const Race>, PlanFault> race_to_play(const mode::Race& asked,
                                                            const PlanPlace& place) {
  ParsedDemo run;
  std::string name;
  std::optional<int> game = asked.game;
  if (const auto rank = best_game_named(asked.run)) {
    auto best = best_game_replay(place.data_directory, *rank, place.err);
    if (!best) return Failure<PlanFault>{PlanFault{kDemoFileStatus, best.error()}};
    if (!game) game = best->game;
    name = best->name;
    run = std::move(best->demo);
  } else if (asked.run.starts_with("best:")) {
    return Failure<PlanFault>{
        PlanFault{kDemoFileStatus,
                  platform::in_quotes(asked.run) + " is not best:N for a place N from 1 to 10"}};
  } else {
    auto read = read_demo(asked.run, place);
    if (!read) return Failure<PlanFault>{read.error()};
    name = demo_argument_name(asked.run);
    run = std::move(read).value();
  }
  auto race = race_against(std::move(run), name, game);
  if (!race) return Failure<PlanFault>{PlanFault{race.error().status, race.error().message}};
  return std::move(race).value();
}

// The player's own games, recorded to a file too when asked.
DemoOptions own_games(const Options& options, const std::string& record) {
  DemoOptions demo = demo_options(options);
  if (!record.empty()) {
    demo.mode = DemoMode::record;
    demo.path = record;
  }
  return demo;
}

Planned plan_for(const mode::Race& asked, const Options& options, const PlanPlace& place) {
  auto race = race_to_play(asked, place);
  if (!race) return Failure<PlanFault>{race.error()};
  DemoOptions demo = own_games(options, asked.record);
  demo.race = std::move(race).value();
  return RunPlan{play_plan(options, place, std::move(demo))};
}

Planned plan_for(const mode::Daily& asked, const Options& options, const PlanPlace& place) {
  DemoOptions demo = own_games(options, asked.record);
  demo.daily = utc_day(std::time(nullptr));
  return RunPlan{play_plan(options, place, std::move(demo))};
}

}  // namespace

Result<RunPlan, PlanFault> plan_run(const Options& options, const PlanPlace& place) {
  const bool reads_settings = !std::holds_alternative<mode::Help>(options.mode) &&
                              !std::holds_alternative<mode::Version>(options.mode) &&
                              !std::holds_alternative<mode::Scores>(options.mode);
  if (reads_settings && !place.settings_fault.empty()) return fault(2, place.settings_fault);
  return std::visit([&](const auto& asked) { return plan_for(asked, options, place); },
                    options.mode);
}

int play_planned(const platform::Devices& devices, const PlayPlan& plan, DemoSession& demo,
                 std::FILE* out, std::FILE* err, const RunExtras& extras) {
  if (!plan.replay) return run_game(devices, plan.services, demo, out, err, extras);
  const BestGameReplay& replay = *plan.replay;
  RunExtras told = extras;
  told.replay_game = replay.game;
  told.ended = [&](const Services& services, const RunEnd& end) {
    if (end.played_out) {
      std::fprintf(out, "%s\n", replayed_line(plan.replay_rank, replay).c_str());
      std::fflush(out);
    }
    if (extras.ended) extras.ended(services, end);
  };
  return run_game(devices, plan.services, demo, out, err, told);
}

std::string version_text() {
  return std::string("slope ") + SLOPE_VERSION + "\n";
}

}  // namespace slope
