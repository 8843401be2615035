// SPDX-License-Identifier: MIT
// The board's server in the process: many clients at once, as the ThreadSanitizer build runs it.
#include "board/server.hpp"

#include <gtest/gtest.h>
#include <httplib.h>
#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "../temp_folder.hpp"
#include "board_fixtures.hpp"

namespace slope::board {
namespace {

namespace fs = std::filesystem;

// Runs a real server on a thread of its own and has eight clients post and read over HTTP at the
// same time. The clients share three recorded runs, so most posts repeat one that is already
// there. Only atomic counters are written by the client threads; the checks are made after they
// have all joined.
TEST(ServerThreads, AnswersManyClientsAtOnceAndKeepsEachRunOnce) {
  const TempFolder temp("slope-server");
  const fs::path& dir = temp.path();
  {
    Store store({(dir / "board.db").string(), {}, 2});
    ServerOptions options;
    // Port 0 lets the system pick a free port, which the clients then ask of the server.
    options.port = 0;
    options.rate = 0;
    options.verifiers = 4;
    BoardServer server(store, options);
    std::thread serving([&server] { server.run(); });
    const std::vector<std::string> runs = {testing::run_of(testing::demo_text("flag_catch")),
                                           testing::run_of(testing::demo_text("ten_trees")),
                                           testing::run_of(testing::demo_text("joystick_buttons"))};
    std::atomic<int> created{0};
    std::atomic<int> failed{0};
    std::vector<std::thread> clients;
    for (int c = 0; c < 8; ++c) {
      clients.emplace_back([&, c] {
        httplib::Client client("127.0.0.1", server.port());
        for (int i = 0; i < 6; ++i) {
          // Client 0 sends runs 0, 1, 2, 0, 1, 2 and client 1 starts at run 1, so the same run
          // arrives from several clients.
          const auto& run = runs[static_cast<std::size_t>(c + i) % runs.size()];
          const auto posted = client.Post(
              "/api/runs", nlohmann::json{{"name", "c" + std::to_string(c)}, {"run", run}}.dump(),
              "application/json");
          if (!posted || (posted->status != 201 && posted->status != 200)) ++failed;
          if (posted && posted->status == 201) ++created;
          const auto read = client.Get("/api/runs");
          if (!read || read->status != 200) ++failed;
        }
      });
    }
    for (auto& t : clients) t.join();
    EXPECT_EQ(failed.load(), 0);
    // Of 48 posts just three, one a run, may answer 201.
    EXPECT_EQ(created.load(), 3);
    EXPECT_EQ(store.table(std::nullopt, 10).size(), 3u);
    // The serving thread is joined only after stop, since it is inside run until then.
    server.stop();
    serving.join();
  }
}

}  // namespace
}  // namespace slope::board
