// SPDX-License-Identifier: MIT
#pragma once
// The desktop's runs in files and links: --verify, which plays a demo unseen and tells what it
// holds, --share, which puts a demo in a link, and --submit, which sends it to a board. Every score
// it shows is the one replaying gives.

#include <cstdio>
#include <filesystem>
#include <string>

#include "demo_session.hpp"

namespace slope {

// `slope --verify DEMO`: DEMO is a file, a link or a run's text, or best:N for a kept replay.
// `options` gives the rest (the screen to dump).
int verify_run(const std::string& source, DemoOptions options,
               const std::filesystem::path& data_directory, std::FILE* out, std::FILE* err);

// `slope --share DEMO`: the link that plays it, "BASE#run=slope-run:...", on `out`. Only a demo
// that plays to its end is put in a link.
int share_run(const std::string& source, const std::string& base,
              const std::filesystem::path& data_directory, std::FILE* out, std::FILE* err);

// `slope --submit RUN`: the run (a file, a link or best:N) sent to the board at `board` under
// `name`, which replays it. Prints the rank it verified on `out`, or the board's one-line refusal
// on `err`: 0 when the board keeps it (or had it already), 1 when it refuses or cannot be
// reached, 2 when the run cannot be read, 3 when it does not play here.
int submit_run(const std::string& source, const std::string& board, const std::string& name,
               const std::filesystem::path& data_directory, std::FILE* out, std::FILE* err);

}  // namespace slope
