// SPDX-License-Identifier: MIT
#include "demo_tap.hpp"

#include <algorithm>
#include <iterator>
#include <utility>

namespace slope {

void attach_tap(Services& services, CountingTap& tap) {
  services.set_input_tap(&tap);
  services.add_play_listener(tap);
}

DemoPlayer::DemoPlayer(std::vector<DemoRun> runs, std::string name, DemoEnd end)
    : runs_(std::move(runs)), name_(std::move(name)), end_(end) {}

bool DemoPlayer::past_limit() {
  if (past_ != PastLimit::none) return true;
  ++replays_;
  if (counts().frames != last_frame_) {
    last_frame_ = counts().frames;
    replays_since_frame_ = 0;
  }
  if (++replays_since_frame_ > kMaxReadsWithoutFrame) {
    problem_ = name_ + ": the run reads " + std::to_string(kMaxReadsWithoutFrame) +
               " times without a frame, as no game does";
    past_ = PastLimit::reads;
  } else if (limits_.frames > 0 && counts().frames > limits_.frames) {
    problem_ = name_ + ": the run goes on past " + std::to_string(limits_.frames) + " frames";
    past_ = PastLimit::frames;
  } else if (limits_.reads > 0 && replays_ > limits_.reads) {
    problem_ = name_ + ": the run goes on past " + std::to_string(limits_.reads) + " reads";
    past_ = PastLimit::reads;
  } else if (limits_.deadline != std::chrono::steady_clock::time_point{} && replays_ % 1024 == 0 &&
             std::chrono::steady_clock::now() > limits_.deadline) {
    // The clock is read now and then: a read costs less than reading it.
    problem_ = name_ + ": the run takes too long to play";
    past_ = PastLimit::time;
  } else {
    return false;
  }
  return true;
}

const InputEvent* DemoPlayer::replay(const InputRead& read) {
  if (past_limit()) return nullptr;
  auto& stream = streams_[input_stream_slot(read)];
  if (stream.left == 0) {
    // A run begins where its first read was made, so the run this read begins must be the next
    // in the file; anything else means the game and the demo have parted ways.
    if (next_run_ == runs_.size()) {
      const bool all_played = std::all_of(std::begin(streams_), std::end(streams_),
                                          [](const Stream& s) { return s.left == 0; });
      if (end_ == DemoEnd::cut_short && all_played) {
        // Every run is played out and the file has no more: where the recording ended.
        ended_here_ = true;
        problem_ = cut_short_note_ ? *cut_short_note_
                                   : name_ + ": the recording was cut short here, after " +
                                         std::to_string(reads_played_) + " reads";
        return nullptr;
      }
      problem_ = name_ + ": the demo ran out after " + std::to_string(reads_played_) +
                 " reads; the game went on to read " + describe_read(read);
      return nullptr;
    }
    const auto& run = runs_[next_run_];
    if (run.event.read != read) {
      problem_ = name_ + ":" + std::to_string(run.line) +
                 ": the demo does not fit the game: it has " + describe_read(run.event.read) +
                 " where the game read " + describe_read(read);
      return nullptr;
    }
    stream.run = next_run_++;
    stream.left = run.count;
  }
  --stream.left;
  ++reads_played_;
  const InputEvent& event = runs_[stream.run].event;
  if (read.stream == InputStream::clock) last_clock_ = event.text;
  return &event;
}

std::uint64_t DemoPlayer::take_repeats(const InputRead& read) {
  auto& stream = streams_[input_stream_slot(read)];
  const std::uint64_t taken = std::exchange(stream.left, 0);
  reads_played_ += taken;
  return taken;
}

bool DemoPlayer::next_begins(const InputRead& read) const {
  // Only once every run begun so far is played out is the next run of the file the next read.
  for (const auto& stream : streams_) {
    if (stream.left > 0) return false;
  }
  return next_run_ < runs_.size() && runs_[next_run_].event.read == read;
}

Result<void> DemoPlayer::played_out() const {
  if (stopped_by_player_) return {};
  std::uint64_t left = 0;
  std::size_t first_line_run = next_run_;
  for (const auto& stream : streams_) {
    if (stream.left > 0) {
      left += stream.left;
      if (stream.run < first_line_run) first_line_run = stream.run;
    }
  }
  for (std::size_t i = next_run_; i < runs_.size(); ++i) left += runs_[i].count;
  if (left == 0) return {};
  return Failure{name_ + ":" + std::to_string(runs_[first_line_run].line) +
                 ": the game ended with " + std::to_string(left) + " recorded reads not played"};
}

}  // namespace slope
