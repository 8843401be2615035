// SPDX-License-Identifier: MIT
#pragma once
// Talking to a board (slope-board) from the desktop: libcurl, loaded the first time a run is
// sent, so that the game's start pays nothing for it.

#include <string>

#include "result.hpp"

namespace slope {

struct HttpAnswer {
  long status = 0;
  std::string body;  // at most kMaxBoardAnswerBytes of it
};
inline constexpr std::size_t kMaxBoardAnswerBytes = 64u << 10;

// POSTs `json` to `url`; the board's answer, or one line saying why there is none (no libcurl,
// no connection, no answer in time).
Result<HttpAnswer> post_json(const std::string& url, const std::string& json);

// The address of the board's API for runs: `board` with "api/runs" after it.
std::string board_runs_url(const std::string& board);

}  // namespace slope
