// SPDX-License-Identifier: MIT
// slope-board under load: 64 clients at once for 30 s against the real server on 127.0.0.1 with
// SQLite, each sending real runs of 1 to 5 minutes of play and reading the table. Prints the
// submissions and reads a second, their p50 and p99, the errors, the server's CPU, what one core
// verifies a second, and what a read of the table costs the database.
//
// Usage: bench_board [SECONDS [CLIENTS]]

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

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 30;
  const int clients = argc > 2 ? std::atoi(argv[2]) : 64;
  const auto runs = runs_for_bench(fs::path(SLOPE_BENCH_DIR) / "board_runs.txt");

  // What one core verifies a second, on its own, over a sample of the runs.
  {
    const auto start = Clock::now();
    long long frames = 0;
    int n = 0;
    for (; n < 400; ++n) {
      const auto v = slope::board::verify_run(runs[static_cast<std::size_t>(n)], {});
      if (!v) {
        std::fprintf(stderr, "bench_board: a run does not verify: %s\n", v.error().c_str());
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
  int out_pipe[2];
  if (::pipe(out_pipe) != 0) return 1;
  const pid_t server = ::fork();
  if (server == 0) {
    ::dup2(out_pipe[1], 1);
    ::close(out_pipe[0]);
    ::execl(SLOPE_BOARD, SLOPE_BOARD, "--db", db.c_str(), "--port", "0", "--rate", "0",
            "--per-address", "0", static_cast<char*>(nullptr));
    std::_Exit(127);
  }
  ::close(out_pipe[1]);
  std::string line;
  for (char c; ::read(out_pipe[0], &c, 1) == 1 && c != '\n';) line += c;
  const auto colon = line.rfind(':');
  const int port = colon == std::string::npos ? 0 : std::atoi(line.c_str() + colon + 1);
  if (port <= 0) {
    std::fprintf(stderr, "bench_board: the board did not start: %s\n", line.c_str());
    return 1;
  }
  std::printf("%s\nload average before: %s\n", line.c_str(), load_average().c_str());
  std::fflush(stdout);

  Tally tally;
  std::atomic<std::size_t> next_run{0};
  const double cpu_before = cpu_seconds(server);
  const auto start = Clock::now();
  const auto end = start + std::chrono::seconds(seconds);
  std::vector<std::thread> threads;
  for (int c = 0; c < clients; ++c) {
    threads.emplace_back([&, c] {
      // Built up in place: GCC 12 warns wrongly about "c" + std::to_string().
      std::string name(1, 'c');
      name += std::to_string(c);
      httplib::Client client("127.0.0.1", port);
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
  const double cpu = cpu_seconds(server) - cpu_before;
  ::kill(server, SIGTERM);
  int status = 0;
  ::waitpid(server, &status, 0);

  const auto submitted = static_cast<double>(tally.submit_ms.size());
  std::printf("%d clients for %.1f s, one request in %d a read of the table\n", clients, took,
              kReadEvery);
  std::printf(
      "submissions: %.0f a second (%lld new, %lld already there), p50 %.2f ms, p99 %.2f ms\n",
      submitted / took, tally.created, tally.again, percentile(tally.submit_ms, 0.50),
      percentile(tally.submit_ms, 0.99));
  std::printf("reads:       %.0f a second, p50 %.2f ms, p99 %.2f ms\n",
              static_cast<double>(tally.read_ms.size()) / took, percentile(tally.read_ms, 0.50),
              percentile(tally.read_ms, 0.99));
  std::printf("errors:      %lld\n", tally.errors);
  for (const auto& e : tally.error_kinds) std::printf("  %s\n", e.c_str());
  std::printf("the board's CPU: %.1f cores on average, %.0f submissions a CPU second\n", cpu / took,
              submitted / std::max(cpu, 1e-9));
  std::printf("load average after: %s\n", load_average().c_str());

  // What a read of the table costs the database, past the board's cache.
  {
    slope::board::Store store({db, {}, 1});
    const auto t0 = Clock::now();
    constexpr int kReads = 200;
    for (int i = 0; i < kReads; ++i) (void)store.table(std::nullopt, 100);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count() / kReads;
    std::printf(
        "a read of the best 100 from the database itself: %.3f ms (table of %lld entries)\n", ms,
        static_cast<long long>(tally.created));
  }
  fs::remove_all(dir);
  return tally.errors == 0 ? 0 : 1;
}
