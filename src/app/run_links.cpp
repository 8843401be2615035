// SPDX-License-Identifier: MIT
#include "app/run_links.hpp"

#include <nlohmann/json.hpp>
#include <utility>
#include <variant>

#include "app/board_client.hpp"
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
  // best:N is tried first; its replay arrives already played and checked, while another source is
  // only loaded here and still has to be played by the caller.
  if (const auto rank = best_game_named(source)) {
    auto replay = best_game_replay(data_directory, *rank, err);
    if (!replay) return Failure{replay.error()};
    return Source{std::move(replay.value().demo), replay.value().name};
  }
  // A best: prefix without a valid place stops here, so that best:11 gets this message and is not
  // taken for a file's name.
  if (source.starts_with("best:")) {
    return Failure{platform::in_quotes(source) + " is not best:N for a place N from 1 to 10"};
  }
  auto demo = load_demo_argument(source);
  if (!demo) return Failure{demo.error()};
  return Source{std::move(demo).value(), demo_argument_name(source)};
}

// Output is buffered, so a full disk may show only at the flush; ferror also catches a write that
// failed earlier. Callers turn false into exit status 1.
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
  // Only the mode, name and demo are replaced; the caller's other options, such as the screen to
  // dump, pass through. The demo is moved, so read->demo must not be used after this.
  options.mode = DemoMode::time;
  options.path = read->name;
  options.demo = std::move(read->demo);
  return run_verify(options, out, err);
}

namespace {

// The run's text of a source that plays to its end, or the status to exit with (the message
// written): a link is a promise that the run plays, so one that parts ways with the game is
// neither shared nor sent.
struct RunText {
  std::string text;
  std::string name;
};
// The int alternative means the message is already on `err`, so callers just return it. The order
// of steps decides the status: reading comes first, then playing, then making the text.
std::variant<RunText, int> run_text_of_source(const std::string& source,
                                              const std::filesystem::path& data_directory,
                                              std::FILE* err) {
  auto read = read_source(source, data_directory, err);
  if (!read) {
    platform::print_message(err, read.error());
    return kDemoFileStatus;
  }
  // Only success or failure matters here; the run's figures are dropped.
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
  return RunText{text.value(), read->name};
}

}  // namespace

int share_run(const std::string& source, const std::string& base,
              const std::filesystem::path& data_directory, std::FILE* out, std::FILE* err) {
  const auto made = run_text_of_source(source, data_directory, err);
  // Once the int is ruled out, std::get<RunText> below cannot throw.
  if (const int* status = std::get_if<int>(&made)) return *status;
  const auto& [text, name] = std::get<RunText>(made);
  const auto link = run_link(base, text);
  if (!link) {
    platform::print_message(err, name + ": " + link.error());
    return kDemoFileStatus;
  }
  std::fprintf(out, "%s\n", link->c_str());
  return wrote(out, err) ? 0 : 1;
}

int submit_run(const std::string& source, const std::string& board, const std::string& name,
               const std::filesystem::path& data_directory, std::FILE* out, std::FILE* err) {
  // The run is played here before the network is touched, so one that cannot be read or played is
  // never sent.
  const auto made = run_text_of_source(source, data_directory, err);
  if (const int* status = std::get_if<int>(&made)) return *status;
  const std::string url = board_runs_url(board);
  const auto answer =
      post_json(url, nlohmann::json{{"name", name}, {"run", std::get<RunText>(made).text}}.dump());
  if (!answer) {
    platform::print_message(err, answer.error());
    return 1;
  }
  // With exceptions off, a body that is not JSON becomes a discarded value. It is not an object,
  // so field() then gives null for each key and the checks below handle it.
  const auto reply = nlohmann::json::parse(answer->body, nullptr, false);
  // The pointer given back points into `reply` and is valid only as long as that lives; null
  // covers both a missing key and a reply that is not an object.
  const auto field = [&reply](const char* key) -> const nlohmann::json* {
    if (!reply.is_object()) return nullptr;
    const auto it = reply.find(key);
    return it == reply.end() ? nullptr : &*it;
  };
  // Both codes mean the board has the run: 200 when it was there already, 201 when it is new. With
  // another code the board's error text is shown if it is a string; a 502 with an HTML body gives
  // "answered 502".
  if (answer->status != 200 && answer->status != 201) {
    const auto* why = field("error");
    // The board's own line, kept to one printable line whatever it sent.
    platform::print_message(err, url + ": " +
                                     (why != nullptr && why->is_string()
                                          ? platform::printable(why->get<std::string>())
                                          : "answered " + std::to_string(answer->status)));
    return 1;
  }
  const auto* rank = field("rank");
  const auto* score = field("score");
  const auto* frames = field("frames");
  // All three fields must be JSON integers before get<long long>() reads them: a rank sent as "3"
  // or 3.0 is refused, as is a missing one.
  if (rank == nullptr || !rank->is_number_integer() || score == nullptr ||
      !score->is_number_integer() || frames == nullptr || !frames->is_number_integer()) {
    platform::print_message(err, url + ": not a board's answer");
    return 1;
  }
  std::fprintf(out, "%s: rank %lld on the board, score %lld, %lld frames%s\n",
               std::get<RunText>(made).name.c_str(), rank->get<long long>(),
               score->get<long long>(), frames->get<long long>(),
               answer->status == 200 ? " (it was there already)" : "");
  // A failed write gives 1 although the board has accepted the run by then, so status 1 alone does
  // not show that it was refused.
  return wrote(out, err) ? 0 : 1;
}

}  // namespace slope
