// SPDX-License-Identifier: MIT
#include "board/verify.hpp"

#include <openssl/evp.h>

#include <array>
#include <stdexcept>

#include "demo_file.hpp"
#include "demo_link.hpp"

namespace slope::board {

namespace {

// Turns a link to a run into a VerifiedRun by playing the run again, so that score, frames and
// seconds are taken from the playback. verify_run checks the link's length and form, decodes and
// parses it, then plays it within the given limits; a step that fails ends the work with a Refusal
// that carries its reason. The best game played supplies the result, and the digest identifies the
// run.
constexpr std::string_view kName = "the link";

// The run's own text: what follows the page's address in a link.
std::string_view run_text(std::string_view link) {
  const auto mark = link.find(kRunLinkMark);
  return mark == std::string_view::npos ? link : link.substr(mark + kRunLinkMark.size());
}

}  // namespace

std::string sha256_hex(std::string_view bytes) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1) {
    throw std::runtime_error("SHA-256 is not available");
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(2 * length);
  for (unsigned int i = 0; i < length; ++i) {
    // High four bits first: a byte of 0xA7 becomes "a7", and SHA-256's 32 bytes become 64
    // characters.
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 15];
  }
  return out;
}

std::size_t best_game(const std::vector<PlayedGame>& games) {
  std::size_t best = 0;
  // Only a higher score takes the lead, so the earliest of equals stays: 300, 500, 500 gives index
  // 1. An empty list gives 0 as well, so the caller has to rule it out before indexing.
  for (std::size_t i = 1; i < games.size(); ++i) {
    if (games[i].score > games[best].score) best = i;
  }
  return best;
}

Result<VerifiedRun, Refusal> verify_run(std::string_view link, const VerifyLimits& limits) {
  // Each reader's limit first, before anything is decoded.
  if (link.size() > kMaxRunLinkChars) {
    return Failure<Refusal>{
        Refusal{"the link is longer than " + std::to_string(kMaxRunLinkChars) + " characters"}};
  }
  if (!is_run_link(link)) return Failure<Refusal>{Refusal{"not a link to a run"}};
  const auto text = demo_text_of_run(link);
  if (!text) return Failure<Refusal>{Refusal{text.error()}};
  auto demo = parse_run_demo(text.value());
  if (!demo) return Failure<Refusal>{Refusal{demo.error()}};
  // The deadline is counted from here, so decoding and parsing the link use up none of
  // limits.time.
  PlaybackLimits bounds{limits.frames, limits.reads,
                        std::chrono::steady_clock::now() + limits.time};
  // On the run's own slope: a daily run's first game on its day's, a race's games on its raced
  // game's (its raced run replayed within the same bounds).
  UnseenPlay how;
  how.limits = bounds;
  const auto played = time_demo(demo.value(), std::string(kName), how);
  if (played.past != PastLimit::none) {
    return Failure<Refusal>{Refusal{played.message, played.past == PastLimit::time}};
  }
  if (!played.unplayed.empty()) return Failure<Refusal>{Refusal{played.unplayed}};
  if (played.status != 0 && !played.message.empty())
    return Failure<Refusal>{Refusal{played.message}};
  if (played.status != 0) {
    return Failure<Refusal>{Refusal{std::string(kName) + ": the run ends with status " +
                                    std::to_string(played.status)}};
  }
  if (played.games.empty()) {
    return Failure<Refusal>{Refusal{std::string(kName) + ": the run has no game in it"}};
  }

  VerifiedRun out;
  const std::size_t best = best_game(played.games);
  const PlayedGame& game = played.games[best];
  out.run = std::string(run_text(link));
  // Taken from the parsed demo formatted again, not from the link's text, so that links spelled
  // differently but parsed to the same demo share one digest.
  out.digest = sha256_hex(format_demo(demo.value()));
  out.score = game.score;
  out.frames = game.frames;
  out.seconds = game.seconds;
  // Counted from 1: index 1 is game 2.
  out.game = static_cast<int>(best) + 1;
  out.games = static_cast<int>(played.games.size());
  out.all_frames = played.counts.frames;
  out.day = demo->daily;
  return out;
}

}  // namespace slope::board
