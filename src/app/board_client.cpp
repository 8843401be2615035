// SPDX-License-Identifier: MIT
#include "app/board_client.hpp"

#include <curl/curl.h>
#include <dlfcn.h>

namespace slope {

namespace {

constexpr const char* kCurlLibrary = "libcurl.so.4";
constexpr long kConnectSeconds = 10;
// This bounds the whole transfer, connecting included, so a connection that takes 9 of its 10
// seconds leaves 51 for sending and answering.
constexpr long kAnswerSeconds = 60;

// The types come from libcurl's header through decltype, which evaluates nothing, so the program
// needs no link to the library. Calling another libcurl function takes a field here and a lookup
// in curl().
struct Curl {
  decltype(&::curl_easy_init) init;
  decltype(&::curl_easy_setopt) setopt;
  decltype(&::curl_easy_perform) perform;
  decltype(&::curl_easy_getinfo) getinfo;
  decltype(&::curl_easy_cleanup) cleanup;
  decltype(&::curl_easy_strerror) strerror;
  decltype(&::curl_slist_append) slist_append;
  decltype(&::curl_slist_free_all) slist_free_all;
};

template <typename Call>
bool find(void* library, const char* name, Call& call) {
  call = reinterpret_cast<Call>(::dlsym(library, name));
  return call != nullptr;
}

// libcurl, loaded the first time it is asked for and kept; or why it cannot be.
Result<const Curl*> curl() {
  // The static runs its loader once, even with several threads calling. A failure is kept as well:
  // later calls get the same message without another dlopen.
  static const Result<Curl> loaded = []() -> Result<Curl> {
    void* const library = ::dlopen(kCurlLibrary, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
      return Failure{std::string("sending a run needs libcurl (") + kCurlLibrary +
                     "), which cannot be loaded"};
    }
    Curl c{};
    if (!find(library, "curl_easy_init", c.init) || !find(library, "curl_easy_setopt", c.setopt) ||
        !find(library, "curl_easy_perform", c.perform) ||
        !find(library, "curl_easy_getinfo", c.getinfo) ||
        !find(library, "curl_easy_cleanup", c.cleanup) ||
        !find(library, "curl_easy_strerror", c.strerror) ||
        !find(library, "curl_slist_append", c.slist_append) ||
        !find(library, "curl_slist_free_all", c.slist_free_all)) {
      ::dlclose(library);
      return Failure{std::string(kCurlLibrary) + " is not libcurl"};
    }
    // The library stays open from here on, since closing it would leave these pointers dangling.
    return c;
  }();
  if (!loaded) return Failure{loaded.error()};
  return &loaded.value();
}

// libcurl's write callback, called once per chunk. Returning a count other than the chunk's size
// makes perform() fail. With 65,000 bytes held, a chunk of 1,000 would pass the bound of 65,536,
// so 0 is returned and none of it is kept.
std::size_t take_answer(char* data, std::size_t size, std::size_t count, void* out) {
  auto& body = *static_cast<std::string*>(out);
  const std::size_t n = size * count;
  // An answer past the bound is not a board's: the transfer stops there.
  if (body.size() + n > kMaxBoardAnswerBytes) return 0;
  body.append(data, n);
  return n;
}

}  // namespace

std::string board_runs_url(const std::string& board) {
  return board + (board.ends_with('/') ? "" : "/") + "api/runs";
}

Result<HttpAnswer> post_json(const std::string& url, const std::string& json) {
  const auto loaded = curl();
  if (!loaded) return Failure{loaded.error()};
  const Curl& c = *loaded.value();
  CURL* const easy = c.init();
  if (easy == nullptr) return Failure{std::string("libcurl would not start")};
  curl_slist* headers = c.slist_append(nullptr, "Content-Type: application/json");
  HttpAnswer answer;
  // setopt is variadic and converts nothing: each value must already have the type its option
  // expects, hence long, 1L and curl_off_t.
  c.setopt(easy, CURLOPT_URL, url.c_str());
  c.setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  // libcurl keeps this pointer without copying the text, so `json` must stay unchanged until
  // perform() returns.
  c.setopt(easy, CURLOPT_POSTFIELDS, json.data());
  c.setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(json.size()));
  c.setopt(easy, CURLOPT_HTTPHEADER, headers);
  c.setopt(easy, CURLOPT_USERAGENT, "slope");
  c.setopt(easy, CURLOPT_NOSIGNAL, 1L);
  c.setopt(easy, CURLOPT_CONNECTTIMEOUT, kConnectSeconds);
  c.setopt(easy, CURLOPT_TIMEOUT, kAnswerSeconds);
  c.setopt(easy, CURLOPT_WRITEFUNCTION, &take_answer);
  c.setopt(easy, CURLOPT_WRITEDATA, &answer.body);
  const CURLcode done = c.perform(easy);
  // An HTTP error such as 404 is still CURLE_OK here, so callers must look at the status
  // themselves.
  if (done == CURLE_OK) c.getinfo(easy, CURLINFO_RESPONSE_CODE, &answer.status);
  // The handle refers to this list during the transfer, so it is freed only afterwards.
  c.slist_free_all(headers);
  c.cleanup(easy);
  if (done != CURLE_OK) return Failure{url + ": " + c.strerror(done)};
  return answer;
}

}  // namespace slope
