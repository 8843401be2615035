// SPDX-License-Identifier: MIT
#pragma once
// The desktop's runs in files and links: --verify, which plays a demo unseen and tells what it
// holds, and --share, which puts a demo in a link. Every score it shows is the one replaying
// gives.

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

}  // namespace slope
