// SPDX-License-Identifier: MIT
#pragma once
// slope-board's HTTP side: the API, the table's page and, when given, the game's own page.
//
//   POST /api/runs        {"name": NAME, "run": LINK}: replayed, ranked, kept; 201 with the
//                         verified score, frames and rank (200 for a run the table has already),
//                         or a 4xx with {"error": one line}
//   GET  /api/runs        the table as JSON: "runs", all time, and "today", the day's slope of
//                         today when it has runs (?day=YYYY-MM-DD: that day's alone; ?limit=N)
//   GET  /api/runs/ID     one entry, with its run
//   GET  /watch/ID        to the game's page at the run
//   GET  /                the table as a page
//   GET  /healthz         whether the board and its table answer

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

#include "board/store.hpp"
#include "board/verify.hpp"

namespace slope::board {

struct ServerOptions {
  std::string host = "127.0.0.1";
  int port = 8080;       // 0: any free port
  std::string page_dir;  // the built game page, served beside the table
  std::string page_url;  // the game's page, where no page_dir is served: where runs are watched
  int threads = 128;     // connections served at once
  int waiting = 512;     // connections waiting for a thread, past which they are refused
  int per_address = 64;  // connections at once from one address; 0: no bound
  int verifiers = 0;     // replays at once; 0: one for each core
  std::chrono::milliseconds verifier_wait{3000};  // past it a run is refused as too busy
  double rate = 1.0;  // runs a second from one address, on average; 0: no bound
  double burst = 20;  // runs one address may send at once
  std::chrono::milliseconds request_time{10'000};
  std::chrono::milliseconds keep_alive{5'000};
  VerifyLimits limits;
  std::chrono::milliseconds cache{1000};  // how old a table read may be, from another board
  int table_size = 100;
};

// The body a submission may have: a link at its longest and a name, with room for JSON's quotes.
std::size_t max_submission_bytes();

class BoardServer {
 public:
  // Binds to the address; throws std::runtime_error when it cannot.
  BoardServer(Store& store, ServerOptions options);
  ~BoardServer();
  BoardServer(const BoardServer&) = delete;
  BoardServer& operator=(const BoardServer&) = delete;

  int port() const;
  // "http://HOST:PORT/"
  std::string address() const;
  // Serves until stop(), from another thread; false when serving failed.
  bool run();
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace slope::board
