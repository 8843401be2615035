#include "terminal_screen.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "pc_keys.hpp"
#include "system/system_clock.hpp"

namespace slope::platform::terminal {
namespace {

// A pseudo-terminal of 80 x 25 standing in for the player's terminal.
class Pty {
 public:
  Pty() {
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0)
      throw std::runtime_error("openpty");
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  }
  ~Pty() {
    close(master_);
    close(slave_);
  }
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;

  int slave() const { return slave_; }
  void type(const std::string& bytes) const {
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // Everything the program wrote since the last call.
  std::string output() const {
    std::string out;
    char buffer[4096];
    for (;;) {
      const ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0) break;
      out.append(buffer, static_cast<std::size_t>(n));
    }
    return out;
  }

 private:
  int master_ = -1;
  int slave_ = -1;
};

class TerminalScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TERM", "xterm-256color", 1);
    // The terminal's answers to the start-up query, typed ahead: mode 2026 known and reset,
    // then the device attributes.
    pty_.type("\x1b[?2026;2$y\x1b[?62;22c");
  }
  Pty pty_;
};

TEST_F(TerminalScreenTest, TakesTheTerminalAndGivesItBack) {
  termios before{};
  tcgetattr(pty_.slave(), &before);
  ASSERT_TRUE(before.c_lflag & ICANON);
  {
    TerminalScreen screen(pty_.slave(), pty_.slave());
    EXPECT_TRUE(screen.caps().synchronized_output);
    termios during{};
    tcgetattr(pty_.slave(), &during);
    EXPECT_FALSE(during.c_lflag & ICANON);
    EXPECT_FALSE(during.c_lflag & ECHO);
    EXPECT_FALSE(during.c_lflag & ISIG) << "Ctrl-C must reach the game as a key";
    const std::string start = pty_.output();
    EXPECT_NE(start.find("\x1b[?1049h"), std::string::npos) << "the alternate screen";
    screen.restore();
    const std::string end = pty_.output();
    EXPECT_NE(end.find("\x1b[?1049l"), std::string::npos);
    EXPECT_NE(end.find("\x1b[?25h"), std::string::npos) << "the cursor shown";
    screen.restore();
    EXPECT_EQ(pty_.output(), "");
  }
  termios after{};
  tcgetattr(pty_.slave(), &after);
  EXPECT_TRUE(after.c_lflag & ICANON);
  EXPECT_TRUE(after.c_lflag & ECHO);
  EXPECT_TRUE(after.c_lflag & ISIG);
}

TEST_F(TerminalScreenTest, OneWriteAFrameAndNoneWhenNothingChanged) {
  TerminalScreen screen(pty_.slave(), pty_.slave());
  pty_.output();
  ScreenImage image;
  image.at(1, 31) = {'S', 0x70};
  const auto before = screen.output_counts();
  screen.present(image);
  const auto first = screen.output_counts();
  EXPECT_EQ(first.writes, before.writes + 1);
  const std::string bytes = pty_.output();
  EXPECT_EQ(bytes.size(), first.bytes - before.bytes);
  EXPECT_EQ(bytes.rfind("\x1b[?2026h", 0), 0U) << "the frame starts synchronized";
  screen.present(image);
  EXPECT_EQ(screen.output_counts().writes, first.writes);
  image.at(2, 2).character = 'x';
  screen.present(image);
  EXPECT_EQ(screen.output_counts().writes, first.writes + 1);
  EXPECT_LT(screen.output_counts().bytes - first.bytes, 40U);
}

TEST_F(TerminalScreenTest, DeliversTypedKeysAndTheBreakKey) {
  TerminalScreen screen(pty_.slave(), pty_.slave());
  EXPECT_EQ(screen.next_key(), std::nullopt);
  pty_.type("f\x1bOA\x03\r");
  screen.wait_for_key(system::steady_now() + std::chrono::seconds(10));
  std::vector<KeyEvent> keys;
  const auto until = system::steady_now() + std::chrono::seconds(10);
  while (keys.size() < 4 && system::steady_now() < until) {
    if (auto k = screen.next_key()) {
      keys.push_back(*k);
    } else {
      screen.wait_for_key(system::steady_now() + std::chrono::milliseconds(100));
    }
  }
  const std::vector<KeyEvent> expected = {
      {'f', 0x21, false}, {0, key::kUp, false}, {0, 0, true}, {key::kEnter, 0x1C, false}};
  EXPECT_EQ(keys, expected);
}

TEST_F(TerminalScreenTest, AWaitWithoutKeysEndsAtTheDeadline) {
  TerminalScreen screen(pty_.slave(), pty_.slave());
  const auto start = system::steady_now();
  screen.wait_for_key(start + std::chrono::milliseconds(60));
  EXPECT_GE(system::steady_now() - start, std::chrono::milliseconds(60));
  EXPECT_EQ(screen.next_key(), std::nullopt);
  const auto past = system::steady_now();
  screen.wait_for_key(past - std::chrono::seconds(1));  // a deadline gone by returns at once
}

}  // namespace
}  // namespace slope::platform::terminal
