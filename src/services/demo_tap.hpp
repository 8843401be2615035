#pragma once
// The seam every outside read of the services passes through: the clock readings, the key polls,
// the line editor's keys, the stick readings and the button reads. A recorder writes down what
// each live read gave; a player gives the demo's values instead, so a replay needs no timing.

#include <cstdint>
#include <string>
#include <vector>

#include "demo_file.hpp"

namespace slope {

class InputTap {
 public:
  virtual ~InputTap() = default;
  // True when reads come from the tap (replay() always gives a value or a problem).
  virtual bool plays_back() const = 0;
  // Playing back: the value the next read of `read` gives, or nullptr when the demo has run out
  // or holds another read at this point (problem() then says which). Recording: nullptr.
  virtual const DemoEvent* replay(const DemoRead& read) = 0;
  // Recording: what a live read gave. Playing back: never called.
  virtual void record(const DemoEvent& event) = 0;
  // Why replay() gave nothing, naming the demo and its line.
  virtual std::string problem() const = 0;
  // After the run: "" when every recorded read was played, else what was left over.
  virtual std::string unplayed() const = 0;
};

class DemoRecorder final : public InputTap {
 public:
  bool plays_back() const override { return false; }
  const DemoEvent* replay(const DemoRead&) override { return nullptr; }
  void record(const DemoEvent& event) override { writer_.add(event); }
  std::string problem() const override { return {}; }
  std::string unplayed() const override { return {}; }

  const DemoWriter& writer() const { return writer_; }

 private:
  DemoWriter writer_;
};

class DemoPlayer final : public InputTap {
 public:
  // `name` is how messages call the demo (its file name).
  DemoPlayer(std::vector<DemoRun> runs, std::string name);

  bool plays_back() const override { return true; }
  const DemoEvent* replay(const DemoRead& read) override;
  void record(const DemoEvent&) override {}
  std::string problem() const override { return problem_; }
  std::string unplayed() const override;

  std::uint64_t reads_played() const { return reads_played_; }

 private:
  struct Stream {
    std::size_t run = 0;     // index into runs_
    std::uint32_t left = 0;  // reads of that run not played yet
  };
  std::vector<DemoRun> runs_;
  std::string name_;
  std::size_t next_run_ = 0;  // the next run to begin, in the order of the file
  Stream streams_[kDemoStreams]{};
  std::uint64_t reads_played_ = 0;
  std::string problem_;
};

}  // namespace slope
