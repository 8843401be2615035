// SPDX-License-Identifier: MIT
#pragma once
// The two taps a run may have on the services' outside reads: a recorder writes down what each
// live read gave, a player gives the demo's values instead. Both listen to the play as well, and
// count the frames and games the run played.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "demo_file.hpp"
#include "input_tap.hpp"
#include "play_listener.hpp"
#include "result.hpp"
#include "services.hpp"

namespace slope {

// What the run has played so far: frames (clock readings once the clock was first set; each frame
// shows the clock once) and games begun (settings of the clock).
struct RunCounts {
  std::int64_t frames = 0;
  int games = 0;
};

// What both taps share: the counts.
class CountingTap : public InputTap, public PlayListener {
 public:
  void game_begun() final { ++counts_.games; }
  void frame_shown() final { ++counts_.frames; }
  const RunCounts& counts() const { return counts_; }

 private:
  RunCounts counts_;
};

// Sets `tap` on the services' outside reads and has it listen to their play; it outlives the run.
void attach_tap(Services& services, CountingTap& tap);

class DemoRecorder final : public CountingTap {
 public:
  bool plays_back() const override { return false; }
  const InputEvent* replay(const InputRead&) override { return nullptr; }
  void record(const InputEvent& event) override {
    writer_.add(event);
    if (also_ != nullptr) also_->add(event);
  }
  std::string problem() const override { return {}; }
  void stopped_by_player() override {}
  void cut_short() override { end_ = DemoEnd::cut_short; }

  const DemoWriter& writer() const { return writer_; }
  void set_easy_keys(bool easy) { writer_.set_easy_keys(easy); }
  void set_daily(std::optional<std::string> day) { writer_.set_daily(std::move(day)); }
  void set_race(int game, std::string raced_text) { writer_.set_race(game, std::move(raced_text)); }
  // Every read is also added to `also` from now on (nullptr: no more), for a file that grows as
  // the run goes.
  void also_record_to(DemoWriter* also) { also_ = also; }
  // Whole, unless the run was cut short from outside.
  DemoEnd end() const { return end_; }

 private:
  DemoWriter writer_;
  DemoWriter* also_ = nullptr;
  DemoEnd end_ = DemoEnd::whole;
};

// Which limit a playback went past: the frames and the reads are the run's own, the same on every
// machine; the time is the machine's, so a run stopped by it may well be whole.
enum class PastLimit : std::uint8_t { none, frames, reads, time };

// How far a playback may go before it is stopped: a link can hold billions of reads (a line of the
// answer read a billion times plays for minutes), so a player that replays what anyone sends
// bounds it. Zero is no bound.
struct PlaybackLimits {
  std::int64_t frames = 0;
  std::uint64_t reads = 0;  // reads played one by one (a recorded wait taken at once is one)
  std::chrono::steady_clock::time_point deadline{};  // the epoch: none
};

class DemoPlayer final : public CountingTap {
 public:
  // The most reads played one by one between two frames, whatever the limits: a game reads a
  // handful a frame, and only the answer typed at the question comes without frames, a key at a
  // time. Ten million keys are days of typing; past them a demo, or a link, is one made to play
  // for ever (an answer read a billion times), and every playback stops it in well under a second.
  static constexpr std::uint64_t kMaxReadsWithoutFrame = 10'000'000;

  // `name` is how messages call the demo (its file name); `end` how its text ended.
  DemoPlayer(std::vector<DemoRun> runs, std::string name, DemoEnd end = DemoEnd::whole);

  bool plays_back() const override { return true; }
  const InputEvent* replay(const InputRead& read) override;
  std::uint64_t take_repeats(const InputRead& read) override;
  bool recording_ends_here() const override { return ended_here_; }
  bool next_begins(const InputRead& read) const override;
  void record(const InputEvent&) override {}
  std::string problem() const override { return problem_; }
  void stopped_by_player() override { stopped_by_player_ = true; }

  // After the run: whether every recorded read was played (or the player stopped the playback),
  // else what was left over, naming the demo and its line.
  Result<void> played_out() const;

  std::uint64_t reads_played() const { return reads_played_; }
  // The player stopped the playback before its end.
  bool was_stopped_by_player() const { return stopped_by_player_; }
  // The last clock reading played, "HH:MM:SS": in a game, what its TIME shows; "" before any.
  const std::string& last_clock() const { return last_clock_; }
  // What the playback says where a recording cut short ends (problem() then gives it); by default
  // that the recording was cut short there, after so many reads.
  void set_cut_short_note(std::string note) { cut_short_note_ = std::move(note); }
  // Stops the playback, as a demo that does not fit the game, once it goes past a limit.
  void set_limits(const PlaybackLimits& limits) { limits_ = limits; }
  // The limit the playback was stopped at, if any.
  PastLimit past() const { return past_; }

 private:
  struct Stream {
    std::size_t run = 0;     // index into runs_
    std::uint32_t left = 0;  // reads of that run not played yet
  };
  std::vector<DemoRun> runs_;
  std::string name_;
  DemoEnd end_;
  bool ended_here_ = false;
  std::size_t next_run_ = 0;  // the next run to begin, in the order of the file
  Stream streams_[kInputStreams]{};
  std::uint64_t reads_played_ = 0;
  std::string problem_;
  bool stopped_by_player_ = false;
  std::string last_clock_;
  std::optional<std::string> cut_short_note_;
  // Whether the playback has gone past a limit: the problem then says which.
  bool past_limit();
  PlaybackLimits limits_;
  std::uint64_t replays_ = 0;
  std::int64_t last_frame_ = 0;            // the frame count when replays_since_frame_ began
  std::uint64_t replays_since_frame_ = 0;  // reads played one by one since a frame was shown
  PastLimit past_ = PastLimit::none;
};

}  // namespace slope
