// SPDX-License-Identifier: MIT
// slope-board under load: 64 clients at once for 30 s against the real server on 127.0.0.1 with
// SQLite, each sending real runs of 1 to 5 minutes of play and reading the table. Prints the
// submissions and reads a second, their p50 and p99, the errors, the server's CPU, what one core
// verifies a second, and what a read of the table costs the database.
//
// Usage: bench_board [SECONDS [CLIENTS]] [--postgres CONNINFO [--boards N]]
// With --postgres, N boards (2 by default) share one PostgreSQL table and the clients are dealt
// out among them (bench_board_postgres.sh makes a throw-away cluster for it).

#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../tests/board/runs_maker.hpp"
#include "board/store.hpp"
#include "board/verify.hpp"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr int kFramesPerMinute = 15 * 60;
// Enough fresh runs for every submission of 30 s at ten times the goal of 500 a second.
constexpr int kRuns = 150'000;
// One request in this many reads the table; the rest send a run.
constexpr int kReadEvery = 4;

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

// The runs, made once and kept beside the benchmark: making them takes longer than the run.
std::vector<std::string> runs_for_bench(const fs::path& cache) {
  std::vector<std::string> runs;
  if (std::ifstream in(cache); in) {
    for (std::string line; std::getline(in, line);) runs.push_back(line);
    if (runs.size() == kRuns) return runs;
  }
  std::printf("making %d runs of 1 to 5 minutes (kept in %s)\n", kRuns, cache.c_str());
  std::fflush(stdout);
  runs = slope::board::testing::make_runs(kRuns, kFramesPerMinute, 5 * kFramesPerMinute, 1, 6);
  std::ofstream out(cache);
  for (const auto& r : runs) out << r << '\n';
  return runs;
}

// The CPU seconds a process has used, from /proc.
double cpu_seconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string f;
  long long utime = 0;
  long long stime = 0;
  for (int i = 3; fields >> f; ++i) {
    if (i == 14) utime = std::stoll(f);
    if (i == 15) {
      stime = std::stoll(f);
      break;
    }
  }
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

std::string load_average() {
  std::ifstream in("/proc/loadavg");
  std::string a, b, c;
  in >> a >> b >> c;
  return a + " " + b + " " + c;
}

struct Tally {
  std::mutex mutex;
  std::vector<double> submit_ms, read_ms;
  long long created = 0, again = 0, errors = 0;
  std::vector<std::string> error_kinds;  // the first few
};

}  // namespace

// One board, started on a free port of 127.0.0.1; its pid and port.
struct Board {
  pid_t pid = -1;
  int port = 0;
  std::string line;  // what it said it serves
};
Board start_board(const std::vector<std::string>& store) {
  std::vector<std::string> args = {SLOPE_BOARD, "--port", "0", "--rate", "0",
                                   // One address stands for all the clients here.
                                   "--per-address", "0"};
  args.insert(args.end(), store.begin(), store.end());
  int out_pipe[2];
  if (::pipe(out_pipe) != 0) return {};
  Board board;
  board.pid = ::fork();
  if (board.pid == 0) {
    ::dup2(out_pipe[1], 1);
    ::close(out_pipe[0]);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(SLOPE_BOARD, argv.data());
    std::_Exit(127);
  }
  ::close(out_pipe[1]);
  for (char c; ::read(out_pipe[0], &c, 1) == 1 && c != '\n';) board.line += c;
  ::close(out_pipe[0]);
  const auto colon = board.line.rfind(':');
  board.port = colon == std::string::npos ? 0 : std::atoi(board.line.c_str() + colon + 1);
  return board;
}

int main(int argc, char** argv) {
  std::vector<std::string> positional;
  std::string postgres;
  int boards_wanted = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--postgres" && i + 1 < argc) {
      postgres = argv[++i];
      boards_wanted = std::max(boards_wanted, 2);
    } else if (a == "--boards" && i + 1 < argc) {
      boards_wanted = std::max(1, std::atoi(argv[++i]));
    } else {
      positional.push_back(a);
    }
  }
  const int seconds = positional.size() > 0 ? std::atoi(positional[0].c_str()) : 30;
  const int clients = positional.size() > 1 ? std::atoi(positional[1].c_str()) : 64;
  const auto runs = runs_for_bench(fs::path(SLOPE_BENCH_DIR) / "board_runs.txt");

  // What one core verifies a second, on its own, over a sample of the runs.
  {
    const auto start = Clock::now();
    long long frames = 0;
    int n = 0;
    for (; n < 400; ++n) {
      const auto v = slope::board::verify_run(runs[static_cast<std::size_t>(n)], {});
      if (!v) {
        std::fprintf(stderr, "bench_board: a run does not verify: %s\n", v.error().message.c_str());
        return 1;
      }
      frames += v->all_frames;
    }
    const double s = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf(
        "one core verifies %.0f runs a second (runs of %.0f frames on average, %.1f "
        "million frames a second)\n",
        n / s, static_cast<double>(frames) / n, static_cast<double>(frames) / s / 1e6);
  }

  char dir_template[] = "/tmp/bench-board-XXXXXX";
  const fs::path dir = ::mkdtemp(dir_template);
  const std::string db = (dir / "board.db").string();
  const std::vector<std::string> store = postgres.empty()
                                             ? std::vector<std::string>{"--db", db}
                                             : std::vector<std::string>{"--postgres", postgres};
  std::vector<Board> boards;
  for (int b = 0; b < boards_wanted; ++b) {
    boards.push_back(start_board(store));
    if (boards.back().port <= 0) {
      std::fprintf(stderr, "bench_board: a board did not start: %s\n", boards.back().line.c_str());
      for (const auto& started : boards) {
        if (started.pid > 0) ::kill(started.pid, SIGTERM);
      }
      return 1;
    }
    std::printf("%s\n", boards.back().line.c_str());
  }
  std::printf("load average before: %s\n", load_average().c_str());
  std::fflush(stdout);
  const auto boards_cpu = [&boards] {
    double sum = 0;
    for (const auto& b : boards) sum += cpu_seconds(b.pid);
    return sum;
  };

  Tally tally;
  std::atomic<std::size_t> next_run{0};
  const double cpu_before = boards_cpu();
  const auto start = Clock::now();
  const auto end = start + std::chrono::seconds(seconds);
  std::vector<std::thread> threads;
  for (int c = 0; c < clients; ++c) {
    threads.emplace_back([&, c] {
      // Built up in place: GCC 12 warns wrongly about "c" + std::to_string().
      std::string name(1, 'c');
      name += std::to_string(c);
      httplib::Client client("127.0.0.1", boards[static_cast<std::size_t>(c) % boards.size()].port);
      client.set_keep_alive(true);
      // Its head and body in one go, not the body held back until the head is acknowledged.
      client.set_tcp_nodelay(true);
      client.set_read_timeout(std::chrono::seconds(30));
      std::vector<double> submits, reads;
      long long created = 0, again = 0, errors = 0;
      for (int i = c; Clock::now() < end; ++i) {
        const bool read = i % kReadEvery == 0;
        const auto t0 = Clock::now();
        const auto r = read ? client.Get("/api/runs")
                            : client.Post("/api/runs",
                                          nlohmann::json{{"name", name},
                                                         {"run", runs[next_run++ % runs.size()]}}
                                              .dump(),
                                          "application/json");
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        if (!r || (r->status != 200 && r->status != 201)) {
          ++errors;
          const std::lock_guard lock(tally.mutex);
          const std::string what =
              (r ? std::to_string(r->status) + " " + r->body
                 : "no answer: " + httplib::to_string(r.error())) +
              " (" + (read ? "a read" : "a run") + ", at " +
              std::to_string(std::chrono::duration<double>(t0 - start).count()) + " s)";
          if (tally.error_kinds.size() < 5) tally.error_kinds.push_back(what);
          continue;
        }
        (read ? reads : submits).push_back(ms);
        if (!read) (r->status == 201 ? created : again) += 1;
      }
      const std::lock_guard lock(tally.mutex);
      tally.submit_ms.insert(tally.submit_ms.end(), submits.begin(), submits.end());
      tally.read_ms.insert(tally.read_ms.end(), reads.begin(), reads.end());
      tally.created += created;
      tally.again += again;
      tally.errors += errors;
    });
  }
  for (auto& t : threads) t.join();
  const double took = std::chrono::duration<double>(Clock::now() - start).count();
  const double cpu = boards_cpu() - cpu_before;
  for (const auto& b : boards) {
    ::kill(b.pid, SIGTERM);
    int status = 0;
    ::waitpid(b.pid, &status, 0);
  }

  const auto submitted = static_cast<double>(tally.submit_ms.size());
  std::printf("%d clients for %.1f s on %zu board%s (%s), one request in %d a read of the table\n",
              clients, took, boards.size(), boards.size() == 1 ? "" : "s",
              postgres.empty() ? "SQLite" : "PostgreSQL", kReadEvery);
  std::printf(
      "submissions: %.0f a second (%lld new, %lld already there), p50 %.2f ms, p99 %.2f ms\n",
      submitted / took, tally.created, tally.again, percentile(tally.submit_ms, 0.50),
      percentile(tally.submit_ms, 0.99));
  std::printf("reads:       %.0f a second, p50 %.2f ms, p99 %.2f ms\n",
              static_cast<double>(tally.read_ms.size()) / took, percentile(tally.read_ms, 0.50),
              percentile(tally.read_ms, 0.99));
  std::printf("errors:      %lld\n", tally.errors);
  for (const auto& e : tally.error_kinds) std::printf("  %s\n", e.c_str());
  std::printf("the boards' CPU: %.1f cores on average, %.0f submissions a CPU second\n", cpu / took,
              submitted / std::max(cpu, 1e-9));
  std::printf("load average after: %s\n", load_average().c_str());

  // What a read of the table costs the database, past the board's cache.
  {
    slope::board::Store table_store({db, postgres, 1});
    const auto t0 = Clock::now();
    constexpr int kReads = 200;
    for (int i = 0; i < kReads; ++i) (void)table_store.table(std::nullopt, 100);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count() / kReads;
    std::printf(
        "a read of the best 100 from the database itself: %.3f ms (table of %lld entries)\n", ms,
        static_cast<long long>(tally.created));
  }
  fs::remove_all(dir);
  return tally.errors == 0 ? 0 : 1;
}
