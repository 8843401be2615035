// SPDX-License-Identifier: MIT
#include "http_core.hpp"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace slope::board {

namespace {

using Clock = std::chrono::steady_clock;
// A wait is cut into slices this long, so that a stopping server is not held up by it.
constexpr std::chrono::milliseconds kSlice{100};

// Set on the accepting thread while it runs a connection it has no room for: the connection is
// then refused instead of served.
thread_local bool t_no_room = false;

// Waits until `sock` can be read (or written), the deadline passes or the server stops.
bool wait_for(socket_t sock, short events, Clock::time_point deadline,
              const std::atomic<bool>& stopping) {
  for (;;) {
    if (stopping.load()) return false;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    pollfd p{sock, events, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(std::min(left, kSlice).count()));
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return false;
  }
}

std::string numeric_host(const sockaddr_storage& address, socklen_t length, int& port) {
  char host[NI_MAXHOST] = "";
  char service[NI_MAXSERV] = "";
  if (::getnameinfo(reinterpret_cast<const sockaddr*>(&address), length, host, sizeof host, service,
                    sizeof service, NI_NUMERICHOST | NI_NUMERICSERV) != 0) {
    port = 0;
    return {};
  }
  port = std::atoi(service);
  return host;
}

// A connection as httplib reads and writes it: buffered reads, each request bounded in time and in
// bytes from its first byte on.
class BoundedStream final : public httplib::Stream {
 public:
  BoundedStream(socket_t sock, const ConnectionLimits& limits, const std::atomic<bool>& stopping)
      : sock_(sock), limits_(limits), stopping_(stopping) {}

  // Waits up to `wait` for a request to begin; then starts its clock and its count of bytes.
  bool next_request(std::chrono::milliseconds wait) {
    if (begin_ == end_ && !wait_for(sock_, POLLIN, Clock::now() + wait, stopping_)) return false;
    deadline_ = Clock::now() + limits_.request_time;
    bytes_left_ = limits_.request_bytes;
    return true;
  }

  bool is_readable() const override {
    return begin_ != end_ || wait_for(sock_, POLLIN, deadline_, stopping_);
  }
  bool is_writable() const override {
    return wait_for(sock_, POLLOUT, Clock::now() + limits_.write_time, stopping_);
  }
  ssize_t read(char* ptr, size_t size) override {
    if (bytes_left_ == 0) return -1;  // more than a request may send
    size = std::min(size, bytes_left_);
    if (begin_ == end_) {
      if (!wait_for(sock_, POLLIN, deadline_, stopping_)) return -1;
      const ssize_t got = ::recv(sock_, buffer_, sizeof buffer_, 0);
      if (got <= 0) return got;
      begin_ = 0;
      end_ = static_cast<std::size_t>(got);
    }
    const std::size_t n = std::min(size, end_ - begin_);
    std::memcpy(ptr, buffer_ + begin_, n);
    begin_ += n;
    bytes_left_ -= n;
    return static_cast<ssize_t>(n);
  }
  ssize_t write(const char* ptr, size_t size) override {
    if (!is_writable()) return -1;
    return ::send(sock_, ptr, size, MSG_NOSIGNAL);
  }
  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getpeername(sock_, reinterpret_cast<sockaddr*>(&address), &length) != 0) return;
    ip = numeric_host(address, length, port);
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getsockname(sock_, reinterpret_cast<sockaddr*>(&address), &length) != 0) return;
    ip = numeric_host(address, length, port);
  }
  socket_t socket() const override { return sock_; }

 private:
  socket_t sock_;
  const ConnectionLimits& limits_;
  const std::atomic<bool>& stopping_;
  Clock::time_point deadline_{};
  std::size_t bytes_left_ = 0;
  char buffer_[4096];
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
};

// The threads that serve connections, and the bounded line of those waiting for one.
class ConnectionPool final : public httplib::TaskQueue {
 public:
  ConnectionPool(int threads, int waiting) : waiting_(static_cast<std::size_t>(waiting)) {
    for (int i = 0; i < threads; ++i) {
      threads_.emplace_back([this] { serve(); });
    }
  }
  void enqueue(std::function<void()> fn) override {
    {
      const std::lock_guard lock(mutex_);
      if (line_.size() < waiting_) {
        line_.push_back(std::move(fn));
        ready_.notify_one();
        return;
      }
    }
    t_no_room = true;
    fn();
    t_no_room = false;
  }
  void shutdown() override {
    {
      const std::lock_guard lock(mutex_);
      done_ = true;
    }
    ready_.notify_all();
    for (auto& t : threads_) t.join();
  }

 private:
  void serve() {
    for (;;) {
      std::function<void()> fn;
      {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [this] { return done_ || !line_.empty(); });
        if (line_.empty()) return;
        fn = std::move(line_.front());
        line_.pop_front();
      }
      fn();
    }
  }

  std::size_t waiting_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> line_;
  std::vector<std::thread> threads_;
  bool done_ = false;
};

std::string peer_of(socket_t sock) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (::getpeername(sock, reinterpret_cast<sockaddr*>(&address), &length) != 0) return {};
  int port = 0;
  return numeric_host(address, length, port);
}

}  // namespace

BoundedServer::BoundedServer(const ConnectionLimits& limits) : limits_(limits) {
  new_task_queue = [this] { return new ConnectionPool(limits_.threads, limits_.waiting); };
  set_keep_alive_max_count(limits_.keep_alive_requests);
  set_tcp_nodelay(true);
  // httplib also sets SO_REUSEPORT, with which a second board would take the same port without a
  // word and share its connections: a port in use is refused instead.
  set_socket_options([](socket_t sock) {
    const int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
}

BoundedServer::~BoundedServer() = default;

int BoundedServer::bind_listening(const std::string& host, int port) {
  const int bound = port == 0 ? bind_to_any_port(host) : (bind_to_port(host, port) ? port : -1);
  // httplib listens with room for 5: a burst of clients would find the rest of their connections
  // dropped. Listening again on the socket sets the room.
  if (bound > 0 && ::listen(svr_sock_, limits_.backlog) != 0) return -1;
  return bound;
}

void BoundedServer::stop_serving() {
  stopping_ = true;
  stop();
}

void BoundedServer::refuse(socket_t sock, const std::string& why) {
  const std::string body = "{\"error\":\"" + why + "\"}";
  const std::string answer =
      "HTTP/1.1 503 Service Unavailable\r\nContent-Type: application/json\r\n"
      "Content-Length: " +
      std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
  [[maybe_unused]] const auto sent =
      ::send(sock, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  ::shutdown(sock, SHUT_RDWR);
  ::close(sock);
}

bool BoundedServer::take_address(const std::string& address) {
  const std::lock_guard lock(addresses_mutex_);
  int& count = addresses_[address];
  if (limits_.per_address > 0 && count >= limits_.per_address) {
    if (count == 0) addresses_.erase(address);
    return false;
  }
  ++count;
  return true;
}

void BoundedServer::give_back_address(const std::string& address) {
  const std::lock_guard lock(addresses_mutex_);
  const auto it = addresses_.find(address);
  if (it != addresses_.end() && --it->second <= 0) addresses_.erase(it);
}

bool BoundedServer::process_and_close_socket(socket_t sock) {
  if (t_no_room) {
    refuse(sock, "too many connections; try again soon");
    return false;
  }
  const std::string address = peer_of(sock);
  if (!take_address(address)) {
    refuse(sock, "too many connections from one address");
    return false;
  }
  BoundedStream stream(sock, limits_, stopping_);
  bool served = true;
  for (std::size_t left = limits_.keep_alive_requests; left > 0 && !stopping_; --left) {
    const bool first = left == limits_.keep_alive_requests;
    if (!stream.next_request(first ? limits_.request_time : limits_.keep_alive)) break;
    bool closed = false;
    served = process_request(stream, left == 1, closed, nullptr);
    if (!served || closed) break;
  }
  give_back_address(address);
  ::shutdown(sock, SHUT_RDWR);
  ::close(sock);
  return served;
}

}  // namespace slope::board
