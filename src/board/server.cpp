// SPDX-License-Identifier: MIT
#include "board/server.hpp"

#include <algorithm>
#include <charconv>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <semaphore>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <unordered_map>

#include "board/names.hpp"
#include "board/page.hpp"
#include "demo_file.hpp"
#include "demo_link.hpp"
#include "http_core.hpp"

namespace slope::board {

namespace {

using Clock = std::chrono::steady_clock;
using nlohmann::json;

// Answers the board's HTTP requests: it takes in runs, gives the table as JSON and HTML, and can
// serve the game page from memory. The constructor of Impl reads the page, sets up the routes and
// binds the port, so run() only has to serve. A submission goes through the cheap checks first
// (rate, size, shape, name), then the replay, and only then into the store. Handlers may run on
// several threads, so the cache and the rate limiter have a mutex each and the replays share a
// semaphore. Tables are read through cached(), and a new run makes its texts stale by raising
// `generation`.
constexpr int kMaxTableSize = 1000;
// JSON nests no deeper than this in a submission: an object of two strings needs one.
constexpr int kMaxNesting = 4;
// The game's page and its files, read once when the board starts.
constexpr std::uintmax_t kMaxPageBytes = 256u << 20;
// The mark of a page that a board serves (the page's board.js looks for it).
constexpr std::string_view kBoardMeta = "slope-board";

// gmtime_r fills a tm of the caller's own, where gmtime would share one between threads. The two
// formats used here give 20 and 10 characters; one that goes past 31 needs a larger buffer.
std::string utc_now(const char* format) {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  char text[32];
  std::strftime(text, sizeof text, format, &tm);
  return text;
}

// How deep the brackets of a JSON text go, outside its strings: the parser's own depth is not
// bounded, and a body of 100,000 brackets would take it as deep.
int nesting(std::string_view text) {
  // A count of brackets and no check of the JSON: `{"a":[1]}` gives 2, and unbalanced text is left
  // for the parser to refuse.
  int depth = 0;
  int deepest = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      // Skips the character after a backslash, so that an escaped quote does not end the string
      // and the brackets after it stay uncounted.
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return deepest;
}

// dump() throws on a string that is not valid UTF-8, so whatever goes into `body` has to be.
void answer_json(httplib::Response& res, int status, const json& body) {
  res.status = status;
  res.set_content(body.dump(), "application/json");
}

// Each refusal has this one shape, an object with "error". Handlers use it as `return
// refuse(...)`, which works because both return void.
void refuse(httplib::Response& res, int status, const std::string& why) {
  answer_json(res, status, json{{"error", why}});
}

// Each address's submissions, as a bucket of `burst` that fills at `rate` a second.
class RateLimiter {
 public:
  // A run costs one whole token, so a burst below 1 would never let any through: it is raised to
  // 1.
  RateLimiter(double rate, double burst) : rate_(rate), burst_(std::max(burst, 1.0)) {}
  // Whether the address may send one now; else how many seconds until it may.
  bool take(const std::string& address, double& wait_s) {
    // A rate of 0 turns the limit off, and also keeps the division below from dividing by zero.
    if (rate_ <= 0) return true;
    const auto now = Clock::now();
    const std::lock_guard lock(mutex_);
    // Done before the lookup, because erasing could take away the bucket that the reference below
    // stands for.
    if (buckets_.size() > 100'000) forget_full(now);
    // An address not seen before starts with a full bucket.
    auto [it, fresh] = buckets_.try_emplace(address, Bucket{burst_, now});
    Bucket& b = it->second;
    if (!fresh) {
      // Buckets fill only when they are looked at, from the time gone by. At rate 1, a bucket left
      // with 0.25 has 0.75 half a second later: still under one, so `wait_s` becomes 0.25.
      b.tokens =
          std::min(burst_, b.tokens + rate_ * std::chrono::duration<double>(now - b.at).count());
      // Moved on even when the run is then refused, since the time up to now has been credited and
      // must not count twice.
      b.at = now;
    }
    if (b.tokens >= 1) {
      b.tokens -= 1;
      return true;
    }
    // Set only on a refusal; otherwise the caller's value is left as it was.
    wait_s = (1 - b.tokens) / rate_;
    return false;
  }

 private:
  // `tokens` is the amount as it stood at `at`, not what the bucket holds now.
  struct Bucket {
    double tokens;
    Clock::time_point at;
  };
  // A bucket that has filled up again is the same as none, so dropping it changes no answer. The
  // caller holds mutex_.
  void forget_full(Clock::time_point now) {
    std::erase_if(buckets_, [&](const auto& kv) {
      return kv.second.tokens + rate_ * std::chrono::duration<double>(now - kv.second.at).count() >=
             burst_;
    });
  }
  double rate_;
  double burst_;
  std::mutex mutex_;
  std::unordered_map<std::string, Bucket> buckets_;
};

struct PageFile {
  std::string content;
  std::string type;
};

// The answers carry "nosniff", with which browsers refuse a script under a wrong type, so a new
// kind of file needs its line here. The match is on exact case: ".PNG" is sent as plain bytes.
std::string type_of(const std::filesystem::path& path) {
  static const std::map<std::string, std::string> kTypes = {
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript"},
      {".mjs", "text/javascript"},
      {".wasm", "application/wasm"},
      {".webmanifest", "application/manifest+json"},
      {".json", "application/json"},
      {".css", "text/css"},
      {".png", "image/png"},
      {".svg", "image/svg+xml"},
      {".ico", "image/x-icon"},
      {".txt", "text/plain; charset=utf-8"},
      {".demo", "text/plain; charset=utf-8"},
  };
  const auto it = kTypes.find(path.extension().string());
  return it != kTypes.end() ? it->second : "application/octet-stream";
}

// Every regular file under `dir`, by its path from there: served from memory, so that no request
// names a file outside it.
std::map<std::string, PageFile> read_page(const std::string& dir) {
  namespace fs = std::filesystem;
  std::map<std::string, PageFile> files;
  std::error_code ec;
  // Called from the constructor before the port is bound, so a wrong folder stops the board at its
  // start.
  if (!fs::is_regular_file(fs::path(dir) / "index.html", ec)) {
    throw std::runtime_error(dir + ": not a built page (no index.html)");
  }
  std::uintmax_t total = 0;
  for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    // Added up before the file is read, so that one over the limit is never loaded.
    total += it->file_size(ec);
    if (total > kMaxPageBytes) throw std::runtime_error(dir + ": the page is too big to serve");
    std::ifstream in(it->path(), std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    // generic_string() writes forward slashes on every platform, and with the leading "/" the key
    // has the form of a request's path: a/b.js in the folder becomes "/a/b.js".
    files["/" + fs::relative(it->path(), dir).generic_string()] = {content.str(),
                                                                   type_of(it->path())};
  }
  // The loop ends alike after the last file and on an error; the code tells the two apart, so that
  // half a page is not served.
  if (ec) throw std::runtime_error(dir + ": " + ec.message());
  // The page learns that a board serves it, and so shows the board, without asking anything of a
  // host that is not one.
  std::string& index = files["/index.html"].content;
  if (const auto head = index.find("<head>"); head != std::string::npos) {
    // 6 is the length of "<head>", which puts the mark just inside it.
    index.insert(head + 6,
                 std::string("\n<meta name=\"") + std::string(kBoardMeta) + "\" content=\"./\">");
  }
  return files;
}

// The whole text must be a number above zero: "", "0", "-1", "7a" and one too large all give
// nullopt. The `limit` parameter is read with it as well.
std::optional<std::int64_t> id_of(const std::string& text) {
  std::int64_t id = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
  if (error != std::errc{} || end != text.data() + text.size() || id <= 0) return std::nullopt;
  return id;
}

}  // namespace

// The longest run link, and 1024 bytes for the name and the JSON around them.
std::size_t max_submission_bytes() {
  return kMaxRunLinkChars + 1024;
}

struct BoardServer::Impl {
  Impl(Store& s, ServerOptions o)
      : store(s),
        options(std::move(o)),
        http(ConnectionLimits{options.threads, options.waiting, options.per_address, 1024, 100'000,
                              options.request_time, options.keep_alive, std::chrono::seconds(5),
                              max_submission_bytes() + (64u << 10)}),
        verifiers(options.verifiers > 0
                      ? options.verifiers
                      : std::max(1, static_cast<int>(std::thread::hardware_concurrency()))),
        rates(options.rate, options.burst) {
    // With a page of its own the board points its watch and race addresses there, and
    // options.page_url is not used.
    if (!options.page_dir.empty()) {
      page = read_page(options.page_dir);
      page_url = "/index.html";
    } else {
      page_url = options.page_url;
    }
    // Needs `page` filled, since the route for its files is added only when there are some.
    // Binding comes last, once the handlers are in place.
    routes();
    // Keeps the port actually bound, which address() shows when port 0 was asked for.
    port = http.bind_listening(options.host, options.port);
    if (port <= 0) {
      throw std::runtime_error("cannot listen on " + options.host + " port " +
                               std::to_string(options.port));
    }
  }

  void routes();
  void submit(const httplib::Request& req, httplib::Response& res,
              const httplib::ContentReader& reader);
  // A table's text, made afresh when this board changed it or when it is older than the cache.
  std::string cached(const std::string& key, const std::function<std::string()>& make);

  Store& store;
  // Members are made in the order they stand here: `http`, `verifiers` and `rates` are built from
  // `options`, so it has to stay ahead of them.
  ServerOptions options;
  BoundedServer http;
  // One permit for each replay at once. hardware_concurrency() may answer 0 when it cannot tell,
  // so the constructor takes at least one.
  std::counting_semaphore<4096> verifiers;
  RateLimiter rates;
  std::map<std::string, PageFile> page;
  std::string page_url;
  int port = -1;

  std::mutex cache_mutex;
  // `made` and `generation` are as they were before the text was begun, so the text is never taken
  // for newer than it is.
  struct Cached {
    std::string text;
    Clock::time_point made;
    std::uint64_t generation;
  };
  std::map<std::string, Cached> cache;
  // Counts the runs added through this board. A change made by another board or by the remove
  // command does not show here, and is seen once the cached text is older than options.cache.
  std::atomic<std::uint64_t> generation{0};
};

std::string BoardServer::Impl::cached(const std::string& key,
                                      const std::function<std::string()>& make) {
  const auto now = Clock::now();
  // Read before the table is. If it is 7 here and a run added meanwhile makes it 8, the text is
  // stored under 7 and the next call makes it again.
  const std::uint64_t current = generation.load();
  {
    const std::lock_guard lock(cache_mutex);
    const auto it = cache.find(key);
    if (it != cache.end() && it->second.generation == current &&
        now - it->second.made < options.cache) {
      return it->second.text;
    }
  }
  // Made without the lock, so that a slow query does not hold up the other tables. Two threads may
  // make the same text at once, and the later one is kept. If `make` throws, nothing is stored.
  std::string text = make();
  const std::lock_guard lock(cache_mutex);
  // Clients choose the day and the limit in a key, so the number of keys has to be bounded.
  if (cache.size() > 1000) cache.clear();
  cache[key] = Cached{text, now, current};
  return text;
}

void BoardServer::Impl::submit(const httplib::Request& req, httplib::Response& res,
                               const httplib::ContentReader& reader) {
  // A refusal before the body is read leaves its bytes on the connection, where they would be
  // taken for the next request.
  res.set_header("Connection", "close");  // until the body is read whole
  if (req.has_header("Content-Encoding") &&
      req.get_header_value("Content-Encoding") != "identity") {
    return refuse(res, 415, "send the body as it is, not compressed");
  }
  double wait_s = 0;
  // The token is spent before the body is read, so a submission refused later on counts as well.
  if (!rates.take(req.remote_addr, wait_s)) {
    // Cut to whole seconds and raised by one, so that nobody is told to come back too early: 0.25
    // gives 1, and 2.4 gives 3.
    res.set_header("Retry-After", std::to_string(static_cast<int>(wait_s) + 1));
    return refuse(res, 429, "too many runs from this address; try again in a moment");
  }
  std::string body;
  bool too_big = false;
  const bool read = reader([&](const char* data, std::size_t length) {
    // Checked before the piece is added, so `body` never grows past the limit. Returning false
    // stops the reading.
    if (body.size() + length > max_submission_bytes()) {
      too_big = true;
      return false;
    }
    body.append(data, length);
    return true;
  });
  // The library may set 413 by itself, from the payload limit given in routes(). This comes before
  // the test of `read`, which is false in these cases too and would answer 400.
  if (too_big || res.status == 413) {
    return refuse(res, 413,
                  "the body is larger than " + std::to_string(max_submission_bytes()) + " bytes");
  }
  if (!read) return refuse(res, 400, "the body did not arrive whole");
  // The connection may serve further requests from here on, even when the submission is refused
  // below.
  res.headers.erase("Connection");

  if (nesting(body) > kMaxNesting) return refuse(res, 400, "the body is not a submission");
  // With false as the third argument a syntax error gives a discarded value instead of an
  // exception.
  const json submission = json::parse(body, nullptr, false);
  if (submission.is_discarded() || !submission.is_object()) {
    return refuse(res, 400, "the body is not a JSON object");
  }
  const auto name_field = submission.find("name");
  const auto run_field = submission.find("run");
  if (name_field == submission.end() || !name_field->is_string()) {
    return refuse(res, 400, "the submission has no \"name\"");
  }
  if (run_field == submission.end() || !run_field->is_string()) {
    return refuse(res, 400, "the submission has no \"run\"");
  }
  const auto name = check_name(name_field->get_ref<const std::string&>());
  if (!name) return refuse(res, 400, name.error());

  // Waits only so long for a permit, then sends the client away rather than keep its connection in
  // a growing queue.
  if (!verifiers.try_acquire_for(options.verifier_wait)) {
    res.set_header("Retry-After", "1");
    return refuse(res, 503, "the board is busy; try again in a moment");
  }
  auto verified = verify_run(run_field->get_ref<const std::string&>(), options.limits);
  // Given back before the store is used, so a slow write does not keep other runs from being
  // replayed.
  verifiers.release();
  // Tested ahead of the general refusal: 503 asks for the same run again later, while 422 says
  // that the run itself will not do.
  if (!verified && verified.error().busy) {
    res.set_header("Retry-After", "1");
    return refuse(res, 503, "the board is busy; try again in a moment");
  }
  if (!verified) return refuse(res, 422, verified.error().message);

  Added added;
  try {
    added = store.add(name.value(), verified.value(), utc_now("%Y-%m-%dT%H:%M:%SZ"));
  } catch (const StoreError& e) {
    return refuse(res, 503, std::string("the table cannot be written: ") + e.what());
  }
  // Raised only once the store has the run: a table made under the new number therefore includes
  // it.
  if (added.created) ++generation;
  json answer = entry_json(added.entry, page_url);
  answer["created"] = added.created;
  answer["games"] = verified->games;
  if (added.day_rank) answer["day_rank"] = *added.day_rank;
  // The path that the route for a single run answers. A run that was there already gets 200 and no
  // Location.
  if (added.created) res.set_header("Location", "/api/runs/" + std::to_string(added.entry.id));
  answer_json(res, added.created ? 201 : 200, answer);
}

void BoardServer::Impl::routes() {
  http.set_default_headers({{"X-Content-Type-Options", "nosniff"}});
  http.set_payload_max_length(max_submission_bytes());
  // For what a handler lets through; the client is told nothing of the cause.
  http.set_exception_handler(
      [](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
        refuse(res, 500, "the board failed to answer");
      });
  // Also called for the refusals made by the handlers. Those have their body already and are left
  // alone; only the library's own errors, which come empty, get a text here.
  http.set_error_handler([](const httplib::Request&, httplib::Response& res) {
    if (!res.body.empty()) return;
    refuse(res, res.status,
           res.status == 404   ? "not found"
           : res.status == 413 ? "too large"
                               : "a bad request");
  });
  // The API may be called from a game page served elsewhere.
  http.set_post_routing_handler([](const httplib::Request& req, httplib::Response& res) {
    // Runs after routing, so refusals carry these headers too and a page from elsewhere can read
    // why it was refused. "no-cache" lets an answer be stored, but not used again without asking.
    if (req.path.starts_with("/api/")) {
      res.set_header("Access-Control-Allow-Origin", "*");
      res.set_header("Cache-Control", "no-cache");
    }
  });
  // A browser asks this first when a page from another origin wants to POST JSON. The answer may
  // be remembered for 86400 seconds, one day.
  http.Options("/api/runs", [](const httplib::Request&, httplib::Response& res) {
    res.status = 204;
    res.set_header("Access-Control-Allow-Methods", "GET, POST");
    res.set_header("Access-Control-Allow-Headers", "Content-Type");
    res.set_header("Access-Control-Max-Age", "86400");
  });

  http.Post("/api/runs",
            [this](const httplib::Request& req, httplib::Response& res,
                   const httplib::ContentReader& reader) { submit(req, res, reader); });

  http.Get("/api/runs", [this](const httplib::Request& req, httplib::Response& res) {
    std::optional<std::string> day;
    if (req.has_param("day")) {
      day = req.get_param_value("day");
      if (!is_day_text(*day)) return refuse(res, 400, "day takes a day, YYYY-MM-DD");
    }
    int limit = options.table_size;
    if (req.has_param("limit")) {
      const auto n = id_of(req.get_param_value("limit"));
      // The upper bound also makes the cast to int below exact.
      if (!n || *n > kMaxTableSize) {
        return refuse(res, 400, "limit takes a number from 1 to " + std::to_string(kMaxTableSize));
      }
      limit = static_cast<int>(*n);
    }
    try {
      const std::string today = utc_now("%Y-%m-%d");
      // Holds all that the text depends on. Today is part of it because an answer without a day
      // includes today's table, which has to change at midnight UTC.
      const std::string key =
          "json " + day.value_or("") + " " + std::to_string(limit) + " " + today;
      const std::string text = cached(key, [&] {
        const auto listed = [](const std::vector<Entry>& entries) {
          json list = json::array();
          // No page address is needed, since entries from a table have no run text to build one
          // with.
          for (const auto& e : entries) list.push_back(entry_json(e, {}));
          return list;
        };
        json out;
        if (day) {
          out["day"] = *day;
          out["runs"] = listed(store.table(day, limit));
        } else {
          out["runs"] = listed(store.table(std::nullopt, limit));
          // "today" is left out when nobody has played that day's slope, so clients cannot count
          // on the key.
          if (auto of_today = store.table(today, limit); !of_today.empty()) {
            out["today"] = json{{"day", today}, {"runs", listed(of_today)}};
          }
        }
        return out.dump();
      });
      res.set_content(text, "application/json");
    } catch (const StoreError& e) {
      refuse(res, 503, std::string("the table cannot be read: ") + e.what());
    }
  });

  http.Get(R"(/api/runs/([0-9]{1,18}))",
           [this](const httplib::Request& req, httplib::Response& res) {
             // Up to 18 digits always fit in 64 bits, so only zero fails here, and it gets 404
             // without a query.
             const auto id = id_of(req.matches[1]);
             try {
               const auto entry = id ? store.entry(*id) : std::nullopt;
               if (!entry) return refuse(res, 404, "no such run");
               answer_json(res, 200, entry_json(*entry, page_url));
             } catch (const StoreError& e) {
               refuse(res, 503, std::string("the table cannot be read: ") + e.what());
             }
           });

  http.Get(R"(/watch/([0-9]{1,18}))", [this](const httplib::Request& req, httplib::Response& res) {
    const auto id = id_of(req.matches[1]);
    try {
      const auto entry = id ? store.entry(*id) : std::nullopt;
      if (!entry) return refuse(res, 404, "no such run");
      // The run itself goes into the redirect's address, so the page can play it without asking
      // the board again. 303 makes the browser fetch that address with GET.
      res.set_redirect(watch_address(page_url, *entry), 303);
    } catch (const StoreError& e) {
      refuse(res, 503, std::string("the table cannot be read: ") + e.what());
    }
  });

  http.Get(R"(/race/([0-9]{1,18}))", [this](const httplib::Request& req, httplib::Response& res) {
    const auto id = id_of(req.matches[1]);
    try {
      const auto entry = id ? store.entry(*id) : std::nullopt;
      if (!entry) return refuse(res, 404, "no such run");
      // As for watching, but the address also names the ranked game.
      res.set_redirect(race_address(page_url, *entry), 303);
    } catch (const StoreError& e) {
      refuse(res, 503, std::string("the table cannot be read: ") + e.what());
    }
  });

  http.Get("/healthz", [this](const httplib::Request&, httplib::Response& res) {
    try {
      // The schema version is asked of the store, so a database that fails turns this answer into
      // 503.
      answer_json(
          res, 200,
          json{{"status", "ok"}, {"schema", store.schema_version()}, {"store", store.describe()}});
    } catch (const StoreError& e) {
      refuse(res, 503, e.what());
    }
  });

  http.Get("/", [this](const httplib::Request&, httplib::Response& res) {
    try {
      const std::string today = utc_now("%Y-%m-%d");
      // The "html " at its start keeps this key apart from those of the JSON tables, which share
      // the cache.
      const std::string text = cached("html " + today, [&] {
        TablePage table{store.table(std::nullopt, options.table_size), std::nullopt, {}};
        if (auto of_today = store.table(today, options.table_size); !of_today.empty()) {
          table.day = today;
          table.of_day = std::move(of_today);
        }
        return table_html(table);
      });
      // Allows what table_html() uses, a style sheet inside the page, and no scripts. A script
      // added to that page would not run until this is changed with it.
      res.set_header("Content-Security-Policy",
                     "default-src 'none'; style-src 'unsafe-inline'; img-src 'self'");
      res.set_content(text, "text/html; charset=utf-8");
    } catch (const StoreError& e) {
      refuse(res, 503, std::string("the table cannot be read: ") + e.what());
    }
  });

  if (!page.empty()) {
    // Matches any path, so it is added last: routes are tried in the order they were added. "/"
    // therefore stays the table, and the game is at "/index.html".
    http.Get(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) {
      // An exact lookup among the files read at the start: a folder's path finds nothing, and a
      // file changed on disk is not seen until the board starts again.
      const auto it = page.find(req.path);
      if (it == page.end()) return refuse(res, 404, "not found");
      res.set_content(it->second.content, it->second.type.c_str());
    });
  }
}

BoardServer::BoardServer(Store& store, ServerOptions options)
    : impl_(std::make_unique<Impl>(store, std::move(options))) {}

// Defined here because unique_ptr needs the whole of Impl to delete it, and the type is complete
// only in this file.
BoardServer::~BoardServer() = default;

int BoardServer::port() const {
  return impl_->port;
}

std::string BoardServer::address() const {
  const std::string& host = impl_->options.host;
  const bool v6 = host.find(':') != std::string::npos;
  return "http://" + (v6 ? "[" + host + "]" : host) + ":" + std::to_string(impl_->port) + "/";
}

// The constructor has bound the port already. Holds the calling thread while the board serves, so
// stop() is called from another.
bool BoardServer::run() {
  return impl_->http.listen_after_bind();
}

void BoardServer::stop() {
  impl_->http.stop_serving();
}

}  // namespace slope::board
