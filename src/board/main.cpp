// SPDX-License-Identifier: MIT
// slope-board: a table of verified best runs. Serves the table (main), or removes an entry from
// it: removing is done on the database, never through the server.

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "board/server.hpp"
#include "board/store.hpp"

namespace {

using namespace slope::board;

// Reads the command line into a Command, then either removes one entry or serves the table until a
// signal ends it. parse() gives back the Command or an exit status, and main hands the Command to
// remove_entry() or serve(). Each of those opens its own Store, so the table is not opened until
// the whole command line has been accepted. Errors thrown on the way come back to main, which
// prints one line. The exit status is 0 for success, 1 for a failure at work and 2 for a command
// line that is refused.
constexpr int kBadUsage = 2;

// Printed through data(), which needs a closing null: the view must stay one over a whole string
// literal.
constexpr std::string_view kUsage =
    "Usage: slope-board [OPTION...]            serve the table\n"
    "       slope-board remove ID [OPTION...]  remove an entry from the table\n"
    "\n"
    "  --db FILE          the SQLite table (default: board.db in the state folder)\n"
    "  --postgres CONN    the table in PostgreSQL, named by a libpq connection string\n"
    "  --listen HOST      the address to listen on (default 127.0.0.1)\n"
    "  --port N           the port (default 8080; 0 for any free one)\n"
    "  --page DIR         serve the built game page from DIR too\n"
    "  --page-url URL     where the game page is, to watch runs (without --page)\n"
    "  --rate N           runs a second one address may send, on average (default 1; 0: any)\n"
    "  --burst N          runs one address may send at once (default 20)\n"
    "  --connections N    connections served at once (default 128)\n"
    "  --per-address N    connections at once from one address (default 64; 0: any)\n"
    "  --verifiers N      runs replayed at once (default: one for each core)\n"
    "  --max-frames N     the longest run replayed, in frames (default 1000000)\n"
    "  --verify-seconds N   the longest a replay may take; past it, 503 (default 2)\n"
    "  --request-seconds N  the time a client may take to send a request (default 10)\n"
    "  --help, --version\n";

// The options, each of which takes a value.
constexpr std::array<std::string_view, 14> kValueOptions = {
    "--db",        "--postgres",   "--listen",          "--port",          "--page",
    "--page-url",  "--rate",       "--burst",           "--connections",   "--per-address",
    "--verifiers", "--max-frames", "--request-seconds", "--verify-seconds"};

// What parse() settles. `id` counts only when `remove` is set, and `db` keeps the value of --db
// apart until the end, when it or the default becomes store.sqlite_path.
struct Command {
  bool remove = false;
  std::int64_t id = 0;
  std::string db;
  StoreOptions store;
  ServerOptions server;
};

// Returns the status so that parse() can refuse in one statement: the int becomes the variant's
// second alternative.
int usage_error(const std::string& message) {
  std::fprintf(stderr, "slope-board: %s\n", message.c_str());
  std::fprintf(stderr, "Try 'slope-board --help'.\n");
  return kBadUsage;
}

// The whole text must be the number, within both bounds included. For "80x" from_chars stops at
// the x, so `end` falls short and the answer is nullopt. Empty text, a leading blank or plus sign,
// and a value too large for the type are refused as well.
template <class Number>
std::optional<Number> number_of(std::string_view text, Number lowest, Number highest) {
  Number n{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (error != std::errc{} || end != text.data() + text.size() || n < lowest || n > highest) {
    return std::nullopt;
  }
  return n;
}

// The state folder: systemd's for the service, else the user's.
std::string default_db() {
  namespace fs = std::filesystem;
  fs::path dir;
  if (const char* state = std::getenv("STATE_DIRECTORY"); state != nullptr && *state != '\0') {
    // It may list several, separated by colons; the first is the board's.
    dir = std::string(state).substr(0, std::string(state).find(':'));
  } else if (const char* xdg = std::getenv("XDG_STATE_HOME"); xdg != nullptr && *xdg == '/') {
    // A relative XDG_STATE_HOME is passed over, and HOME is tried next.
    dir = fs::path(xdg) / "slope-board";
  } else if (const char* home = std::getenv("HOME"); home != nullptr && *home == '/') {
    dir = fs::path(home) / ".local/state/slope-board";
  } else {
    // With none of the three variables usable, the file is in the working directory.
    return "board.db";
  }
  // The error code keeps create_directories from throwing. The path is returned either way, so a
  // folder that could not be made shows itself when the store opens the file.
  std::error_code ec;
  fs::create_directories(dir, ec);
  return (dir / "board.db").string();
}

// The command line, or the status to exit with at once.
std::variant<Command, int> parse(int argc, char** argv) {
  Command c;
  std::vector<std::string_view> args(argv + 1, argv + argc);
  std::size_t i = 0;
  // "remove" counts only as the first argument, with its ID straight after it. In "remove 12 --db
  // x" the options are read from index 2.
  if (!args.empty() && args[0] == "remove") {
    if (args.size() < 2) return usage_error("remove needs the entry's ID");
    const auto id = number_of<std::int64_t>(args[1], 1, INT64_MAX);
    if (!id) return usage_error("remove: \"" + std::string(args[1]) + "\" is not an entry's ID");
    c.remove = true;
    c.id = *id;
    i = 2;
  }
  for (; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    // Options are taken in order, so --help wins only over what comes after it: a bad option
    // before it is refused first.
    if (arg == "--help") {
      std::fputs(kUsage.data(), stdout);
      return 0;
    }
    if (arg == "--version") {
      std::printf("slope-board %s\n", SLOPE_VERSION);
      return 0;
    }
    if (!arg.starts_with("--")) return usage_error("unexpected \"" + std::string(arg) + "\"");
    // Looked up before a value is asked for, so that an unknown option at the end of the line is
    // called unknown and not short of a value. A new option needs its place in kValueOptions as
    // well as a branch below.
    if (std::find(kValueOptions.begin(), kValueOptions.end(), arg) == kValueOptions.end()) {
      return usage_error("unknown option " + std::string(arg));
    }
    if (i + 1 >= args.size()) return usage_error(std::string(arg) + " needs a value");
    // Steps over the value, so that the loop's own increment lands on the next option. The value
    // is taken as it stands, even when it begins with "--". An option given twice keeps its last
    // value.
    const std::string value(args[++i]);
    const auto count = [&](int lowest, int highest) -> std::optional<int> {
      return number_of<int>(value, lowest, highest);
    };
    const std::string bad = std::string(arg) + ": \"" + value + "\" is not ";
    if (arg == "--db") {
      c.db = value;
    } else if (arg == "--postgres") {
      c.store.postgres = value;
    } else if (arg == "--listen") {
      c.server.host = value;
    } else if (arg == "--port") {
      const auto n = count(0, 65535);
      if (!n) return usage_error(bad + "a port from 0 to 65535");
      c.server.port = *n;
    } else if (arg == "--page") {
      c.server.page_dir = value;
    } else if (arg == "--page-url") {
      c.server.page_url = value;
    } else if (arg == "--rate" || arg == "--burst") {
      // Fractions are taken here: a rate of 0.5 is one run every two seconds.
      double n = 0;
      const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), n);
      if (error != std::errc{} || end != value.data() + value.size() || n < 0 || n > 1e6) {
        return usage_error(bad + "a number from 0 to 1000000");
      }
      (arg == "--rate" ? c.server.rate : c.server.burst) = n;
    } else if (arg == "--connections" || arg == "--per-address" || arg == "--verifiers") {
      // Zero has a meaning for --per-address (any number) and for --verifiers (one for each core),
      // but a server with no connections could answer nobody. 4096 is also the bound of the
      // server's semaphore of verifiers.
      const auto n = count(arg == "--connections" ? 1 : 0, 4096);
      if (!n) return usage_error(bad + "a count up to 4096");
      (arg == "--connections"   ? c.server.threads
       : arg == "--per-address" ? c.server.per_address
                                : c.server.verifiers) = *n;
    } else if (arg == "--request-seconds") {
      const auto n = count(1, 3600);
      if (!n) return usage_error(bad + "a count of seconds up to 3600");
      c.server.request_time = std::chrono::seconds(*n);
    } else if (arg == "--verify-seconds") {
      const auto n = count(1, 3600);
      if (!n) return usage_error(bad + "a count of seconds up to 3600");
      c.server.limits.time = std::chrono::seconds(*n);
    } else if (arg == "--max-frames") {
      const auto n = count(1, 1'000'000'000);
      if (!n) return usage_error(bad + "a count of frames");
      c.server.limits.frames = *n;
    } else {
      // Reached only by an option that is listed in kValueOptions but has no branch above.
      return usage_error("unknown option " + std::string(arg));
    }
  }
  // Checked after the loop, so the order of the two does not matter. An empty value counts as not
  // given.
  if (!c.db.empty() && !c.store.postgres.empty()) {
    return usage_error("--db and --postgres name two tables; give one");
  }
  // Filled in even with --postgres: the store goes by sqlite_path only when `postgres` is empty.
  c.store.sqlite_path = c.db.empty() ? default_db() : c.db;
  if (c.server.page_url.empty()) c.server.page_url = SLOPE_SHARE_URL;
  return c;
}

// An ID that is not in the table is a failure with status 1, so a script can tell it from a
// removal.
int remove_entry(const Command& c) {
  Store store(c.store);
  if (!store.remove(c.id)) {
    std::fprintf(stderr, "slope-board: no entry %lld in the table\n", static_cast<long long>(c.id));
    return 1;
  }
  std::printf("slope-board: removed entry %lld\n", static_cast<long long>(c.id));
  return 0;
}

int serve(const Command& c) {
  // The signals that end the board are taken by one thread, which stops the server; every other
  // thread, made after this, leaves them to it.
  sigset_t ending;
  sigemptyset(&ending);
  for (const int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&ending, s);
  // A new thread inherits the mask of the one that makes it, so this has to come before the store,
  // the server and the waiter. A signal that arrives while the table is still opening stays
  // pending until sigwait takes it.
  pthread_sigmask(SIG_BLOCK, &ending, nullptr);
  // Without this, writing to a connection its peer has closed would end the process; now the write
  // fails with an error instead.
  signal(SIGPIPE, SIG_IGN);

  // Made before the server, which keeps a reference to it, and so destroyed after it.
  Store store(c.store);
  BoardServer server(store, c.server);
  std::printf("slope-board: serving %s (%s)\n", server.address().c_str(), store.describe().c_str());
  // Output to a pipe or a file is buffered in blocks: without the flush, whoever waits for this
  // line to learn the address might not see it while the board runs.
  std::fflush(stdout);
  // run() holds the main thread, so stop() has to come from another one.
  std::thread waiter([&] {
    int sig = 0;
    sigwait(&ending, &sig);
    server.stop();
  });
  const bool served = server.run();
  // Stopped by other means than a signal: the waiter is let go with one.
  pthread_kill(waiter.native_handle(), SIGTERM);
  // The waiter uses `ending` and `server` by reference, so it must be over before they go. A
  // std::thread destroyed without a join would also end the program.
  waiter.join();
  if (!served) {
    std::fprintf(stderr, "slope-board: the server stopped on an error\n");
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const auto parsed = parse(argc, argv);
  // An int here means that parse() has already printed what there was to say.
  if (const int* status = std::get_if<int>(&parsed)) return *status;
  const Command& c = std::get<Command>(parsed);
  try {
    return c.remove ? remove_entry(c) : serve(c);
  } catch (const std::exception& e) {
    // Besides StoreError, this catches what the server's constructor throws for an address it
    // cannot listen on or a folder without a built page.
    std::fprintf(stderr, "slope-board: %s\n", e.what());
    return 1;
  }
}
