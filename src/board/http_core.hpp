// SPDX-License-Identifier: MIT
#pragma once
// The board's HTTP server: cpp-httplib parses and answers the requests, while the connections
// are the board's own to bound. A request has a time to arrive in whole and a number of bytes it
// may take, however slowly or quickly its client sends them; a fixed number of threads serve the
// connections, a bounded number wait for one, and each address has a bound of its own. A
// connection past a bound is answered 503 and closed at once.

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace slope::board {

struct ConnectionLimits {
  int threads = 128;     // connections served at once
  int waiting = 512;     // connections waiting for a thread
  int per_address = 64;  // connections at once from one address; 0: no bound
  int backlog = 1024;    // connections made but not yet taken
  std::size_t keep_alive_requests = 100'000;
  std::chrono::milliseconds request_time{10'000};  // from a request's first byte to its last
  std::chrono::milliseconds keep_alive{5'000};     // the wait for the next request
  std::chrono::milliseconds write_time{5'000};     // for each write of the answer
  std::size_t request_bytes = 256u << 10;          // what one request may send, head and body
};

class BoundedServer : public httplib::Server {
 public:
  explicit BoundedServer(const ConnectionLimits& limits);
  ~BoundedServer() override;
  // Binds to `host` and `port` (0: any free port), with room for a burst of connections waiting
  // to be taken; the port, or -1.
  int bind_listening(const std::string& host, int port);
  // Ends the connections' waits too, and stops the server.
  void stop_serving();

 private:
  bool process_and_close_socket(socket_t sock) override;
  // Answers 503 with `why` and closes, without waiting on the client.
  static void refuse(socket_t sock, const std::string& why);
  bool take_address(const std::string& address);
  void give_back_address(const std::string& address);

  ConnectionLimits limits_;
  std::atomic<bool> stopping_{false};
  std::mutex addresses_mutex_;
  std::map<std::string, int> addresses_;
};

}  // namespace slope::board
