// SPDX-License-Identifier: MIT
#include "app/run_links.hpp"

#include <utility>

#include "app/replays.hpp"
#include "demo_io.hpp"
#include "demo_link.hpp"
#include "host/options.hpp"
#include "message_text.hpp"

namespace slope {

namespace {

// A demo argument or best:N, read whole, with the name messages give it.
struct Source {
  ParsedDemo demo;
  std::string name;
};
Result<Source> read_source(const std::string& source, const std::filesystem::path& data_directory,
                           std::FILE* err) {
  if (const auto rank = best_game_named(source)) {
    auto replay = best_game_replay(data_directory, *rank, err);
    if (!replay) return Failure{replay.error()};
    return Source{std::move(replay.value().demo), replay.value().name};
  }
  if (source.starts_with("best:")) {
    return Failure{platform::in_quotes(source) + " is not best:N for a place N from 1 to 10"};
  }
  auto demo = load_demo_argument(source);
  if (!demo) return Failure{demo.error()};
  return Source{std::move(demo).value(), demo_argument_name(source)};
}

bool wrote(std::FILE* out, std::FILE* err) {
  if (std::fflush(out) == 0 && std::ferror(out) == 0) return true;
  platform::print_message(err, "cannot write on standard output");
  return false;
}

}  // namespace

int verify_run(const std::string& source, DemoOptions options,
               const std::filesystem::path& data_directory, std::FILE* out, std::FILE* err) {
  auto read = read_source(source, data_directory, err);
  if (!read) {
    platform::print_message(err, read.error());
    return kDemoFileStatus;
  }
  options.mode = DemoMode::time;
  options.path = read->name;
  options.demo = std::move(read->demo);
  return run_verify(options, out, err);
}

int share_run(const std::string& source, const std::string& base,
              const std::filesystem::path& data_directory, std::FILE* out, std::FILE* err) {
  auto read = read_source(source, data_directory, err);
  if (!read) {
    platform::print_message(err, read.error());
    return kDemoFileStatus;
  }
  // A link is a promise that the run plays: one that parts ways with the game is not shared.
  if (const auto run = play_through(read->demo, read->name); !run) {
    platform::print_message(err, run.error());
    return kDemoMismatchStatus;
  }
  // Only a missing zlib fails here: the status of a link that cannot be read for the same cause.
  const auto text = run_text_of_demo(format_demo(read->demo));
  if (!text) {
    platform::print_message(err, text.error());
    return kDemoFileStatus;
  }
  const auto link = run_link(base, text.value());
  if (!link) {
    platform::print_message(err, read->name + ": " + link.error());
    return kDemoFileStatus;
  }
  std::fprintf(out, "%s\n", link->c_str());
  return wrote(out, err) ? 0 : 1;
}

}  // namespace slope
