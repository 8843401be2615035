// SPDX-License-Identifier: MIT
// The file operations every kept file is made of: a write and a read that a signal interrupts go
// on where they were, and a read takes a file of exactly its limit but not a byte more.

#include "system/files.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

namespace slope::platform::system {
namespace {

std::atomic<int> g_interruptions{0};
extern "C" void count_interruption(int /*sig*/) {
  ++g_interruptions;
}

// SIGUSR1 with a handler that does not restart calls, while it lives.
class InterruptingSignal final {
 public:
  InterruptingSignal() {
    struct sigaction action {};
    action.sa_handler = count_interruption;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a blocked call returns EINTR
    sigaction(SIGUSR1, &action, &saved_);
    g_interruptions = 0;
  }
  ~InterruptingSignal() { sigaction(SIGUSR1, &saved_, nullptr); }
  InterruptingSignal(const InterruptingSignal&) = delete;
  InterruptingSignal& operator=(const InterruptingSignal&) = delete;

 private:
  struct sigaction saved_ {};
};

// Whether thread `tid` of this process sleeps in the kernel, as a blocked read or write does.
bool sleeps(pid_t tid) {
  std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const auto close = line.rfind(')');
  return close != std::string::npos && line.size() > close + 2 && line[close + 2] == 'S';
}

// Runs `call` on a thread of its own; once it blocks, interrupts it with a signal until the
// handler has run in it, then runs `unblock`. Waits for states, never for a time.
void interrupt_while_blocked(const std::function<void()>& call,
                             const std::function<void()>& unblock) {
  std::atomic<pid_t> tid{0};
  std::atomic<bool> done{false};
  std::thread thread([&] {
    tid = gettid();
    call();
    done = true;
  });
  while (tid == 0) std::this_thread::yield();
  while (g_interruptions == 0 && !done) {
    if (sleeps(tid)) pthread_kill(thread.native_handle(), SIGUSR1);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  unblock();
  thread.join();
}

class Pipe final {
 public:
  Pipe() {
    if (pipe2(fds_, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  }
  ~Pipe() {
    ::close(fds_[0]);
    close_write_end();
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  int read_end() const { return fds_[0]; }
  int write_end() const { return fds_[1]; }
  // The writer goes: the reader comes to the end of the file.
  void close_write_end() {
    if (fds_[1] >= 0) ::close(fds_[1]);
    fds_[1] = -1;
  }
  // Fills the pipe to the last byte, so that the next write blocks.
  std::size_t fill() const {
    fcntl(fds_[1], F_SETFL, fcntl(fds_[1], F_GETFL) | O_NONBLOCK);
    std::size_t filled = 0;
    while (::write(fds_[1], "f", 1) == 1) ++filled;
    fcntl(fds_[1], F_SETFL, fcntl(fds_[1], F_GETFL) & ~O_NONBLOCK);
    return filled;
  }

 private:
  int fds_[2] = {-1, -1};
};

TEST(WriteAll, GoesOnAfterASignalInterruptsIt) {
  const InterruptingSignal signal;
  Pipe pipe;
  const std::size_t filled = pipe.fill();
  const std::string text(100'000, 'x');
  bool written = false;
  int error = 0;
  std::string arrived;
  interrupt_while_blocked(
      [&] {
        written = write_all(pipe.write_end(), text);
        error = errno;
      },
      [&] {
        // Takes everything the writer sends, until it stops.
        char buffer[65536];
        while (arrived.size() < filled + text.size()) {
          pollfd p{pipe.read_end(), POLLIN, 0};
          if (poll(&p, 1, 2000) <= 0) break;  // the writer gave up
          const ssize_t got = ::read(pipe.read_end(), buffer, sizeof buffer);
          if (got <= 0) break;
          arrived.append(buffer, static_cast<std::size_t>(got));
        }
      });
  EXPECT_GE(g_interruptions, 1);
  EXPECT_TRUE(written) << "errno " << error;
  ASSERT_EQ(arrived.size(), filled + text.size());
  EXPECT_EQ(arrived.substr(filled), text);
}

TEST(ReadAll, GoesOnAfterASignalInterruptsIt) {
  const InterruptingSignal signal;
  Pipe pipe;
  Result<std::string, int> read = Failure<int>{0};
  interrupt_while_blocked([&] { read = read_all(pipe.read_end(), 1000); },
                          [&] {
                            ASSERT_TRUE(write_all(pipe.write_end(), "the whole file"));
                            pipe.close_write_end();
                          });
  EXPECT_GE(g_interruptions, 1);
  ASSERT_TRUE(read) << "errno " << read.error();
  EXPECT_EQ(read.value(), "the whole file");
}

// A close the system refuses is told, and the descriptor is not closed twice.
TEST(FileDescriptor, TellsACloseThatFails) {
  FileDescriptor fine(::dup(0));
  ASSERT_TRUE(fine.ok());
  EXPECT_TRUE(fine.close());
  EXPECT_FALSE(fine.ok());
  FileDescriptor gone(::dup(0));
  ASSERT_TRUE(gone.ok());
  ::close(gone.get());  // closed behind its back: the system refuses the second close
  EXPECT_FALSE(gone.close());
}

// A file of exactly the limit is read whole; one byte more is EFBIG, however many reads it takes.
TEST(ReadAll, TakesAFileOfExactlyItsLimitAndNotAByteMore) {
  struct Case {
    std::size_t size;
    std::size_t limit;
    bool whole;
  };
  const Case cases[] = {{0, 10, true},
                        {10, 10, true},
                        {11, 10, false},
                        {65536, 65536, true},
                        {65537, 65536, false},
                        {200'000, 200'000, true},
                        {200'001, 200'000, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.size) + " bytes, limit " + std::to_string(c.limit));
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    const std::string text(c.size, 'b');
    ASSERT_TRUE(write_all(fileno(file), text));
    ASSERT_EQ(lseek(fileno(file), 0, SEEK_SET), 0);
    const auto read = read_all(fileno(file), c.limit);
    if (c.whole) {
      ASSERT_TRUE(read) << "errno " << read.error();
      EXPECT_EQ(read.value(), text);
    } else {
      ASSERT_FALSE(read);
      EXPECT_EQ(read.error(), EFBIG);
    }
    std::fclose(file);
  }
}

}  // namespace
}  // namespace slope::platform::system
