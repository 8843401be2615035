// SPDX-License-Identifier: MIT
#pragma once
// The desktop's runs in files and links: --verify, which plays a demo unseen and tells what it
// holds, and --share, which puts a demo in a link. Every score it shows is the one replaying
// gives.

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "demo_session.hpp"
#include "race.hpp"

namespace slope {

// A demo argument or best:N, read whole, with the name messages give it; for a kept replay, the
// place in its session of the best game it keeps.
struct RunSource {
  ParsedDemo demo;
  std::string name;
  std::optional<int> kept_game;
};
Result<RunSource> read_run_source(const std::string& source,
                                  const std::filesystem::path& data_directory, std::FILE* err);

// `slope --race RUN [--game N]`: the race of RUN's Nth game, or of its best (for best:N, of the
// best game its replay keeps). One line, and the status to end with, when it cannot be raced.
Result<std::shared_ptr<const Race>, RaceError> race_run(const std::string& source,
                                                        std::optional<int> game,
                                                        const std::filesystem::path& data_directory,
                                                        std::FILE* err);

// `slope --verify DEMO`: DEMO is a file, a link or a run's text, or best:N for a kept replay.
// `options` gives the rest (the screen to dump).
int verify_run(const std::string& source, DemoOptions options,
               const std::filesystem::path& data_directory, std::FILE* out, std::FILE* err);

// `slope --share DEMO`: the link that plays it, "BASE#run=slope-run:...", on `out`. Only a demo
// that plays to its end is put in a link.
int share_run(const std::string& source, const std::string& base,
              const std::filesystem::path& data_directory, std::FILE* out, std::FILE* err);

}  // namespace slope
