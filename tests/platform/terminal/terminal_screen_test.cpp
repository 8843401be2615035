// SPDX-License-Identifier: MIT
#include "terminal/terminal_screen.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "pc_keys.hpp"
#include "system/system_clock.hpp"
#include "terminal_signals.hpp"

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
    if (master_ >= 0) close(master_);
    close(slave_);
  }
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;

  int slave() const { return slave_; }
  void type(const std::string& bytes) const {
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // The terminal goes away, as when its window is closed, with no signal to the program.
  void hang_up() {
    close(master_);
    master_ = -1;
  }
  // What the shell would read next, in its own raw mode, once the program has given the terminal
  // back.
  std::string left_for_the_shell() const {
    termios raw{};
    tcgetattr(slave_, &raw);
    cfmakeraw(&raw);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    tcsetattr(slave_, TCSANOW, &raw);
    char left[64];
    const ssize_t n = read(slave_, left, sizeof left);
    return n > 0 ? std::string(left, static_cast<std::size_t>(n)) : std::string();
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
    screen.give_back();
    const std::string end = pty_.output();
    EXPECT_NE(end.find("\x1b[?1049l"), std::string::npos);
    EXPECT_NE(end.find("\x1b[?25h"), std::string::npos) << "the cursor shown";
    screen.give_back();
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
  const auto before = screen.counts();
  screen.present(image);
  const auto first = screen.counts();
  EXPECT_EQ(first.writes, before.writes + 1);
  // After the first frame, and outside it, curses sets the keypad's mode once.
  const std::string bytes = pty_.output();
  const std::size_t frame_bytes = first.bytes - before.bytes;
  ASSERT_GE(bytes.size(), frame_bytes);
  EXPECT_EQ(bytes.substr(frame_bytes), "\x1b[?1h\x1b=");
  EXPECT_EQ(bytes.rfind("\x1b[?2026h", 0), 0U) << "the frame starts synchronized";
  screen.present(image);
  EXPECT_EQ(screen.counts().writes, first.writes);
  image.at(2, 2).character = 'x';
  screen.present(image);
  EXPECT_EQ(screen.counts().writes, first.writes + 1);
  EXPECT_LT(screen.counts().bytes - first.bytes, 40U);
}

TEST_F(TerminalScreenTest, DeliversTypedKeysAndTheBreakKey) {
  TerminalScreen screen(pty_.slave(), pty_.slave());
  screen.present(ScreenImage{});  // the function keys are read as keys from the first frame on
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

// A look for keys is a system call: the terminal tells of the bytes that come, and without that
// the keys are looked for only now and then (a hang-up tells nothing), not at every call.
TEST_F(TerminalScreenTest, LooksForKeysOnlyWhenTheTerminalTellsOfBytes) {
  using namespace std::chrono_literals;
  constexpr auto kPeriod = 250ms;  // the look made now and then
  TerminalScreen screen(pty_.slave(), pty_.slave());
  screen.present(ScreenImage{});
  while (screen.next_key()) {
  }
  const auto looks = [&screen] { return screen.counts().input_looks; };
  const auto quiet_from = system::steady_now();
  const auto quiet_looks = looks();
  for (int i = 0; i < 20'000; ++i) ASSERT_EQ(screen.next_key(), std::nullopt);
  EXPECT_LE(looks() - quiet_looks, 1 + (system::steady_now() - quiet_from) / kPeriod)
      << "the keys were looked for with nothing typed";

  // A key typed just after a look made now and then is found long before the next one is due:
  // the terminal told of it. A busy machine may make the probe too slow to tell; it is tried again.
  bool told = false;
  for (int attempt = 0; attempt < 20 && !told; ++attempt) {
    const auto before = looks();
    const auto give_up = system::steady_now() + 10s;
    while (looks() == before && system::steady_now() < give_up) {
      ASSERT_EQ(screen.next_key(), std::nullopt);
    }
    const auto looked_at = system::steady_now();
    pty_.type("k");
    std::optional<KeyEvent> key;
    while (!key && system::steady_now() < give_up) key = screen.next_key();
    ASSERT_TRUE(key) << "the key typed never came";
    EXPECT_EQ(key->character, 'k');
    told = system::steady_now() - looked_at < kPeriod && looks() == before + 2;
  }
  EXPECT_TRUE(told) << "a key typed was found only by the look made now and then";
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

// A terminal that has not answered anything yet.
class QuietTerminalTest : public ::testing::Test {
 protected:
  void SetUp() override { setenv("TERM", "xterm-256color", 1); }
  void TearDown() override { unsetenv("TERMINFO"); }
  Pty pty_;
};

TEST_F(QuietTerminalTest, AnAnswerAnyTimeLaterSwitchesSynchronizedOutputOnAndIsNoKey) {
  TerminalScreen screen(pty_.slave(), pty_.slave());
  EXPECT_NE(pty_.output().find("\x1b[?2026$p\x1b[c"), std::string::npos) << "asked at start";
  EXPECT_FALSE(screen.caps().synchronized_output);
  ScreenImage image;
  image.at(1, 1).character = 'A';
  screen.present(image);
  EXPECT_EQ(pty_.output().find("\x1b[?2026h"), std::string::npos);

  pty_.type("\x1b[?2026;2$y\x1b[?1;2cY");
  screen.wait_for_key(system::steady_now() + std::chrono::seconds(10));
  std::vector<KeyEvent> keys;
  const auto until = system::steady_now() + std::chrono::seconds(2);
  while (system::steady_now() < until) {
    if (auto k = screen.next_key()) {
      keys.push_back(*k);
    } else if (!keys.empty()) {
      break;
    } else {
      screen.wait_for_key(system::steady_now() + std::chrono::milliseconds(50));
    }
  }
  EXPECT_EQ(keys, (std::vector<KeyEvent>{{'Y', 0x15, false}}));
  EXPECT_TRUE(screen.caps().synchronized_output);
  image.at(1, 1).character = 'B';
  screen.present(image);
  EXPECT_EQ(pty_.output().rfind("\x1b[?2026h", 0), 0U);
}

// The keys the screen delivers, up to and with `last`; at most ten seconds for it to come.
std::vector<KeyEvent> keys_until(TerminalScreen& screen, const KeyEvent& last) {
  std::vector<KeyEvent> keys;
  const auto until = system::steady_now() + std::chrono::seconds(10);
  while (system::steady_now() < until && (keys.empty() || keys.back() != last)) {
    if (auto k = screen.next_key()) {
      keys.push_back(*k);
    } else {
      screen.wait_for_key(system::steady_now() + std::chrono::milliseconds(50));
    }
  }
  return keys;
}

// Only a terminal that knows the mode, set or reset, draws a frame at once when asked: states 0
// (unknown) and 4 (permanently reset) leave synchronized output off, as does a reply that is not
// one mode and one state. None of them is a key.
TEST_F(QuietTerminalTest, OnlyAModeKnownToTheTerminalSwitchesSynchronizedOutputOn) {
  struct Case {
    std::string_view reply;
    bool synchronized;
  };
  const Case cases[] = {
      {"\x1b[?2026;0$y", false},   {"\x1b[?2026;1$y", true},  {"\x1b[?2026;2$y", true},
      {"\x1b[?2026;3$y", true},    {"\x1b[?2026;4$y", false}, {"\x1b[?2026$y", false},
      {"\x1b[?2026;2;1$y", false}, {"\x1b[?2025;2$y", false},
  };
  const KeyEvent y{'Y', 0x15, false};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.reply.substr(1)));
    TerminalScreen screen(pty_.slave(), pty_.slave());
    pty_.type(std::string(c.reply) + "Y");
    EXPECT_EQ(keys_until(screen, y), std::vector<KeyEvent>{y});
    EXPECT_EQ(screen.caps().synchronized_output, c.synchronized);
  }
}

// An answer that comes in after the program last read its keys is not left for the shell to
// take as typing when the terminal is given back.
TEST_F(QuietTerminalTest, AnAnswerStillUnreadAtTheEndDoesNotReachTheShell) {
  TerminalScreen screen(pty_.slave(), pty_.slave());
  pty_.type("\x1b[?2026;2$y");
  // Waits until the terminal holds it for the program to read, and gives the terminal back.
  screen.wait_for_key(system::steady_now() + std::chrono::seconds(10));
  int waiting = 0;
  ASSERT_EQ(ioctl(pty_.slave(), FIONREAD, &waiting), 0);
  ASSERT_GT(waiting, 0) << "the answer never came";
  screen.give_back();
  EXPECT_EQ(pty_.left_for_the_shell(), "") << "the shell would be typed the answer";
}

// Keys typed for the game that it never read (the player typing on as the game ends) are the
// game's: given back, the terminal has none of them for the shell to run.
TEST_F(QuietTerminalTest, KeysTheGameNeverReadDoNotReachTheShell) {
  pty_.type("\x1b[?2026;2$y\x1b[?62;22c");
  TerminalScreen screen(pty_.slave(), pty_.slave());
  while (screen.next_key()) {
  }
  pty_.type("ls\r");
  // Waits until the terminal holds them for the program to read.
  const auto until = system::steady_now() + std::chrono::seconds(10);
  int waiting = 0;
  while (ioctl(pty_.slave(), FIONREAD, &waiting) == 0 && waiting == 0 &&
         system::steady_now() < until) {
    screen.wait_for_key(until);
  }
  ASSERT_GT(waiting, 0) << "the keys never came";
  screen.give_back();
  EXPECT_EQ(pty_.left_for_the_shell(), "") << "the shell would be typed the keys";
}

// Whether the thread `id` of this process is in poll() (its system call, as /proc tells it).
bool waits_in_poll(pid_t id) {
  if (id == 0) return false;
  std::ifstream in("/proc/self/task/" + std::to_string(id) + "/syscall");
  long number = -1;
  return static_cast<bool>(in >> number) && (number == SYS_poll || number == SYS_ppoll);
}

// An answer that comes only once the program has begun to give the terminal back (a busy
// terminal, or a program ended by a signal just after it started) is waited for and read: the
// shell is never typed it.
TEST_F(QuietTerminalTest, AnAnswerThatComesAsTheTerminalIsGivenBackIsTakenFirst) {
  TerminalScreen screen(pty_.slave(), pty_.slave());
  ASSERT_NE(pty_.output().find("\x1b[c"), std::string::npos) << "asked at start";
  std::atomic<pid_t> thread_id{0};
  std::atomic<bool> given_back{false};
  std::thread giving_back([&] {
    thread_id = static_cast<pid_t>(syscall(SYS_gettid));
    screen.give_back();
    given_back = true;
  });
  // The answer comes once the giving back waits for the terminal's input, or, where it never
  // does, once it is over: too late either way for the terminal to have flushed it.
  const auto until = system::steady_now() + std::chrono::seconds(10);
  while (!given_back && !waits_in_poll(thread_id) && system::steady_now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (!given_back) {
    EXPECT_TRUE(waits_in_poll(thread_id));
  }
  pty_.type("\x1b[?2026;2$y\x1b[?1;2c");
  giving_back.join();
  EXPECT_EQ(pty_.left_for_the_shell(), "") << "the shell would be typed the answer";
}

// Whether the process `pid` waits in poll(), as /proc tells it.
bool process_waits_in_poll(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
  long number = -1;
  return static_cast<bool>(in >> number) && (number == SYS_poll || number == SYS_ppoll);
}

// How many bytes the process `pid` has read so far, as /proc tells it.
long bytes_read(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/io");
  std::string name;
  long value = 0;
  while (in >> name >> value) {
    if (name == "rchar:") return value;
  }
  return -1;
}

// Whether the child `pid` has ended; its wait status goes to `status`.
bool ended(pid_t pid, int& status) {
  return ::waitpid(pid, &status, WNOHANG) == pid;
}

// A fatal signal while the answer to the start-up query is still awaited: the handler, giving the
// terminal back, waits for the answer and reads it, so that the shell is never typed it, and
// stops at its end, so that what the player types next is the shell's.
TEST_F(QuietTerminalTest, AFatalSignalTakesTheLateAnswerAndLeavesWhatIsTypedAfterIt) {
  int go[2];
  ASSERT_EQ(::pipe(go), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(go[1]);
    TerminalScreen screen(pty_.slave(), pty_.slave());
    char byte = 0;
    (void)!::read(go[0], &byte, 1);
    raise(SIGPROF);  // ends the program by default, without a core
    ::_exit(3);
  }
  ::close(go[0]);
  std::string sent;
  int status = 0;
  const auto until = system::steady_now() + std::chrono::seconds(20);
  while (sent.find("\x1b[c") == std::string::npos && system::steady_now() < until) {
    sent += pty_.output();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_NE(sent.find("\x1b[c"), std::string::npos) << "the query never went out";
  ASSERT_EQ(::write(go[1], "g", 1), 1);
  ::close(go[1]);
  bool gone = false;
  while (!(gone = ended(child, status)) && !process_waits_in_poll(child) &&
         system::steady_now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const std::string answer = "\x1b[?62;22c";
  const long before = bytes_read(child);
  pty_.type(answer);
  // Once the handler has read the answer, the player types for the shell.
  while (!gone && bytes_read(child) < before + static_cast<long>(answer.size()) &&
         system::steady_now() < until) {
    gone = ended(child, status);
  }
  pty_.type("ls");
  if (!gone) {
    ASSERT_EQ(::waitpid(child, &status, 0), child);
  }
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGPROF) << status;
  EXPECT_EQ(pty_.left_for_the_shell(), "ls");
}

// An ending signal that another thread takes, while the game waits for a key, wakes the wait.
TEST_F(QuietTerminalTest, AnEndingSignalTakenByAnotherThreadWakesTheWait) {
  EXPECT_EXIT(
      {
        // The terminal is the program's own, as a player's is, with the program in its
        // foreground: the wait does not end by itself to look at the size, and only the wake
        // ends it before the grace would.
        if (setsid() < 0 || ioctl(pty_.slave(), TIOCSCTTY, 0) != 0) std::_Exit(5);
        TerminalScreen screen(pty_.slave(), pty_.slave());
        const auto waiting = static_cast<pid_t>(syscall(SYS_gettid));
        std::thread other([waiting] {
          while (!waits_in_poll(waiting)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
          pthread_kill(pthread_self(), SIGTERM);
        });
        screen.wait_for_key(system::steady_now() + std::chrono::seconds(60));
        other.join();
        const bool asked = screen.end_requested() == 143;
        screen.give_back();  // within the grace, which give_back() calls off
        std::_Exit(asked ? 0 : 4);
      },
      ::testing::ExitedWithCode(0), "");
}

// A stop that comes once the terminal is no longer the game's (given back, the handlers still
// in) does not have the next frame take it again.
TEST_F(QuietTerminalTest, AStopAfterTheTerminalIsGivenBackDoesNotTakeItAgain) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A group of its own, which the stop stops: in a group left orphaned (a test run started in
    // the background of a shell that has since gone) the system drops a stop.
    setpgid(0, 0);
    TerminalScreen screen(pty_.slave(), pty_.slave());
    ScreenImage image;
    screen.present(image);
    TerminalSignals::disarm();
    raise(SIGTSTP);  // stops here until the test continues it
    image.at(1, 1).character = 'A';
    screen.present(image);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, WUNTRACED), child);
  ASSERT_TRUE(WIFSTOPPED(status)) << status;
  // What went out before the stop, the terminal's taking among it, however late it comes through.
  std::string before;
  const auto until = system::steady_now() + std::chrono::seconds(20);
  while (before.find("\x1b[?1049h") == std::string::npos && system::steady_now() < until) {
    before += pty_.output();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_NE(before.find("\x1b[?1049h"), std::string::npos) << "the terminal was never taken";
  ASSERT_EQ(::kill(child, SIGCONT), 0);
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  // Up to the frame after the stop, whose A comes last.
  std::string after;
  while (after.find('A') == std::string::npos && system::steady_now() < until) {
    after += pty_.output();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_NE(after.find('A'), std::string::npos) << "no frame after the stop";
  EXPECT_EQ(after.find("\x1b[?1049h"), std::string::npos) << "the terminal taken again";
}

Margin hint_only(const std::string& hint) {
  Margin margin;
  margin.hint = hint;
  return margin;
}

// On 80 x 25 the margin has no room round the screen: the hint goes in the title, the
// terminal's own title pushed first, and popped back when the hint goes and when the terminal is
// given back.
TEST_F(QuietTerminalTest, TheHintGoesInTheTitleAndTheTerminalsOwnComesBack) {
  TerminalScreen screen(pty_.slave(), pty_.slave());
  pty_.output();
  ScreenImage image;
  screen.show_margin(hint_only("Caps Lock is off"));
  screen.present(image);
  const std::string shown = pty_.output();
  EXPECT_NE(shown.find("\x1b[22;2t\x1b]2;Caps Lock is off\a"), std::string::npos);
  screen.show_margin(Margin{});
  image.at(1, 1).character = 'x';
  screen.present(image);
  EXPECT_NE(pty_.output().find("\x1b[23;2t"), std::string::npos) << "the hint went";
  screen.show_margin(hint_only("Caps Lock is off"));
  image.at(1, 1).character = 'y';
  screen.present(image);
  pty_.output();
  screen.give_back();
  EXPECT_NE(pty_.output().find("\x1b[23;2t"), std::string::npos) << "given back";
}

// Where the frame has room for the margin, the hint stands there, and the terminal's title is
// left alone.
TEST_F(QuietTerminalTest, WhereTheMarginFitsTheTitleIsLeftAlone) {
  winsize big{};
  big.ws_row = 30;
  big.ws_col = 100;
  ASSERT_EQ(ioctl(pty_.slave(), TIOCSWINSZ, &big), 0);
  TerminalScreen screen(pty_.slave(), pty_.slave());
  pty_.output();
  screen.show_margin(hint_only("Caps Lock is off"));
  screen.present(ScreenImage{});
  const std::string shown = pty_.output();
  EXPECT_NE(shown.find("Caps Lock is off"), std::string::npos) << "the margin holds no hint";
  EXPECT_EQ(shown.find("\x1b]2;"), std::string::npos) << "the title was set";
  screen.give_back();
  EXPECT_EQ(pty_.output().find("\x1b[23;2t"), std::string::npos) << "a title was popped";
}

// The title tells what the margin would: the hint before the stick's notice, then the notice.
TEST_F(QuietTerminalTest, TheTitleTellsTheHintBeforeTheNotice) {
  TerminalScreen screen(pty_.slave(), pty_.slave());
  Margin margin = hint_only("Caps Lock is off");
  margin.notice = "No stick answers";
  screen.show_margin(margin);
  ScreenImage image;
  screen.present(image);
  EXPECT_NE(pty_.output().find("\x1b]2;Caps Lock is off\a"), std::string::npos);
  margin.hint.clear();
  screen.show_margin(margin);
  image.at(1, 1).character = 'x';
  screen.present(image);
  EXPECT_NE(pty_.output().find("\x1b]2;No stick answers\a"), std::string::npos);
}

// Continued after a stop from outside, the next frame draws the whole screen again, the same
// image too: the stop gave the terminal back to the shell's screen.
TEST_F(QuietTerminalTest, AfterAStopTheNextFrameIsWholeAgain) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    setpgid(0, 0);  // a group of its own, which the stop stops
    {
      TerminalScreen screen(pty_.slave(), pty_.slave());
      ScreenImage image;
      const std::string_view score = "SCORE";
      for (std::size_t i = 0; i < score.size(); ++i) {
        image.at(1, 1 + static_cast<int>(i)).character = static_cast<std::uint8_t>(score[i]);
      }
      screen.present(image);
      raise(SIGTSTP);
      screen.present(image);
      screen.give_back();
    }
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, WUNTRACED), child);
  ASSERT_TRUE(WIFSTOPPED(status)) << "the stop did not stop it";
  EXPECT_NE(pty_.output().find("SCORE"), std::string::npos) << "the first frame";
  kill(child, SIGCONT);
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_NE(pty_.output().find("SCORE"), std::string::npos) << "the screen was not drawn again";
}

// A stop from outside (Ctrl-Z) gives the terminal its own title back; continued, the screen sets
// the hint in the title again at its next frame.
TEST_F(QuietTerminalTest, AfterAStopTheHintIsPutBackInTheTitle) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    setpgid(0, 0);  // a group of its own, which the stop stops
    {
      TerminalScreen screen(pty_.slave(), pty_.slave());
      ScreenImage image;
      screen.show_margin(hint_only("Caps Lock is off"));
      screen.present(image);
      raise(SIGTSTP);
      image.at(1, 1).character = 'x';
      screen.present(image);
      screen.give_back();
    }
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, WUNTRACED), child);
  ASSERT_TRUE(WIFSTOPPED(status)) << "the stop did not stop it";
  const std::string before = pty_.output();
  kill(child, SIGCONT);
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const std::string after = pty_.output();
  const std::string hint = "\x1b[22;2t\x1b]2;Caps Lock is off\a";
  EXPECT_NE(before.find(hint), std::string::npos);
  EXPECT_NE(before.rfind("\x1b[23;2t"), std::string::npos) << "the stop kept the hint";
  EXPECT_NE(after.find(hint), std::string::npos) << "the hint was not put back";
}

// While the game holds the terminal, what a library writes on a standard error that is the
// terminal (ALSA's complaints) stays off its screen, and comes out once the terminal is given
// back, by the game or by a fatal signal's handler; a standard error elsewhere is left alone.
TEST_F(QuietTerminalTest, StandardErrorWaitsUntilTheTerminalIsGivenBack) {
  const int own = dup(STDERR_FILENO);
  ASSERT_GE(own, 0);
  dup2(pty_.slave(), STDERR_FILENO);
  const auto complain = [](const char* what) {
    ASSERT_GT(write(STDERR_FILENO, what, std::strlen(what)), 0);
  };
  {
    TerminalScreen screen(pty_.slave(), pty_.slave());
    complain("ALSA lib pcm.c: Unknown PCM default\n");
    const std::string during = pty_.output();
    EXPECT_EQ(during.find("ALSA lib"), std::string::npos) << "written over the game's screen";
    screen.give_back();
    const std::string after = pty_.output();
    const auto left = after.find("\x1b[?1049l");
    const auto said = after.find("ALSA lib pcm.c: Unknown PCM default");
    ASSERT_NE(said, std::string::npos) << "the complaint was lost";
    EXPECT_GT(said, left) << "the complaint came before the terminal was given back";
  }
  complain("after\n");
  EXPECT_NE(pty_.output().find("after"), std::string::npos) << "standard error not put back";
  EXPECT_EXIT(
      {
        dup2(pty_.slave(), STDERR_FILENO);  // the death test's child has its own
        TerminalScreen screen(pty_.slave(), pty_.slave());
        complain("complaint before the crash\n");
        raise(SIGSEGV);
      },
      ::testing::KilledBySignal(SIGSEGV), "");
  const std::string crashed = pty_.output();
  const auto left = crashed.find("\x1b[?1049l");
  const auto said = crashed.find("complaint before the crash");
  ASSERT_NE(said, std::string::npos) << "a fatal signal lost the complaint";
  EXPECT_GT(said, left);
  dup2(own, STDERR_FILENO);
  close(own);
}

// Stopped and continued, the game holds standard error again: what comes after is shown at the
// end, once, and nothing of what was shown at the stop comes again.
TEST_F(QuietTerminalTest, AfterAStopStandardErrorIsHeldAgainAndShownOnce) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    setpgid(0, 0);  // a group of its own, which the stop stops
    dup2(pty_.slave(), STDERR_FILENO);
    {
      TerminalScreen screen(pty_.slave(), pty_.slave());
      ScreenImage image;
      screen.present(image);
      const std::string first(100, 'a');
      (void)!write(STDERR_FILENO, (first + "\n").data(), first.size() + 1);
      raise(SIGTSTP);
      image.at(1, 1).character = 'x';
      screen.present(image);
      (void)!write(STDERR_FILENO, "after the stop\n", 15);
      screen.give_back();
    }
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, WUNTRACED), child);
  ASSERT_TRUE(WIFSTOPPED(status)) << "the stop did not stop it";
  const std::string at_stop = pty_.output();
  kill(child, SIGCONT);
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const std::string after = pty_.output();
  EXPECT_NE(at_stop.find(std::string(100, 'a')), std::string::npos) << "not shown at the stop";
  EXPECT_NE(after.find("after the stop"), std::string::npos) << "the complaint was lost";
  EXPECT_EQ(after.find(std::string(20, 'a')), std::string::npos) << "shown again";
  EXPECT_EQ(after.find('\0'), std::string::npos) << "NUL bytes on the terminal";
}

TEST_F(QuietTerminalTest, AVanishedTerminalEndsTheRunWithTheHangUpStatus) {
  TerminalScreen screen(pty_.slave(), pty_.slave());
  EXPECT_EQ(screen.end_requested(), std::nullopt);
  pty_.hang_up();
  const auto start = system::steady_now();
  screen.wait_for_key(start + std::chrono::seconds(30));
  EXPECT_LT(system::steady_now() - start, std::chrono::seconds(5)) << "the wait did not end";
  EXPECT_EQ(screen.next_key(), std::nullopt);
  EXPECT_EQ(screen.end_requested(), 129);
  screen.present(ScreenImage{});  // nothing to write to, and no error
  screen.give_back();
}

void count_signal(int /*sig*/, siginfo_t* /*info*/, void* /*context*/) {}

// The handlers found when the terminal is taken are put back as they were, flags and masks
// included: an ignored hang-up (nohup), a handler of the program's own, and the defaults.
TEST_F(QuietTerminalTest, GivesBackTheSignalHandlersItFound) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  struct sigaction own {};
  own.sa_sigaction = count_signal;
  own.sa_flags = SA_SIGINFO | SA_RESTART;
  sigemptyset(&own.sa_mask);
  sigaddset(&own.sa_mask, SIGUSR1);
  const int real_time = SIGRTMIN + 3;
  struct sigaction was_hup {};
  struct sigaction was_real_time {};
  ASSERT_EQ(sigaction(SIGHUP, &ignore, &was_hup), 0);
  ASSERT_EQ(sigaction(real_time, &own, &was_real_time), 0);
  {
    TerminalScreen screen(pty_.slave(), pty_.slave());
    struct sigaction during {};
    sigaction(real_time, nullptr, &during);
    EXPECT_NE(during.sa_sigaction, count_signal) << "the game's own handler was not put in";
    screen.give_back();
  }
  struct sigaction now {};
  sigaction(SIGHUP, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_IGN) << "the ignored hang-up";
  sigaction(real_time, nullptr, &now);
  EXPECT_EQ(now.sa_sigaction, count_signal);
  EXPECT_NE(now.sa_flags & SA_SIGINFO, 0);
  EXPECT_NE(now.sa_flags & SA_RESTART, 0);
  EXPECT_EQ(sigismember(&now.sa_mask, SIGUSR1), 1);
  for (const int sig : {SIGTERM, SIGQUIT, SIGUSR2, SIGPIPE, SIGTSTP, SIGRTMIN, SIGRTMAX}) {
    sigaction(sig, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_DFL) << "signal " << sig;
    EXPECT_EQ(sigisemptyset(&now.sa_mask), 1) << "signal " << sig;
  }
  sigaction(SIGHUP, &was_hup, nullptr);
  sigaction(real_time, &was_real_time, nullptr);
}

TEST_F(QuietTerminalTest, AnEndingSignalWakesTheWaitAndAsksForItsStatus) {
  struct Case {
    int sig;
    int status;
  };
  // Every signal a user or a limit sends to end a program asks the run to end, as SIGTERM does,
  // so that it saves what it recorded.
  for (const Case c : {Case{SIGTERM, 143}, Case{SIGHUP, 129}, Case{SIGINT, 130}, Case{SIGQUIT, 131},
                       Case{SIGUSR1, 138}, Case{SIGUSR2, 140}, Case{SIGALRM, 142},
                       Case{SIGXCPU, 152}, Case{SIGVTALRM, 154}}) {
    {
      TerminalScreen screen(pty_.slave(), pty_.slave());
      raise(c.sig);
      const auto start = system::steady_now();
      screen.wait_for_key(start + std::chrono::seconds(30));
      EXPECT_LT(system::steady_now() - start, std::chrono::seconds(5)) << "signal " << c.sig;
      EXPECT_EQ(screen.end_requested(), c.status) << "signal " << c.sig;
      screen.give_back();  // within the grace, which give_back() calls off
    }
    struct sigaction now {};
    sigaction(c.sig, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_DFL) << "signal " << c.sig << " not handed back";
  }
}

// Where the run cannot end by itself, the handler gives the terminal back and the signal ends
// the program: after the grace for a run that reads no keys, or at once for a fatal signal. The
// grace's alarm is not taken for a user's SIGALRM, nor a user's SIGALRM for the grace's.
TEST_F(QuietTerminalTest, ASignalEndsAStuckRunWithTheTerminalGivenBack) {
  struct Case {
    int sig;
    int raised_again;
  };
  for (const Case c : {Case{SIGTERM, SIGTERM}, Case{SIGUSR1, SIGUSR1}, Case{SIGALRM, SIGALRM},
                       Case{SIGRTMIN, SIGRTMIN}, Case{SIGSEGV, SIGSEGV}}) {
    termios before{};
    tcgetattr(pty_.slave(), &before);
    EXPECT_EXIT(
        {
          TerminalScreen screen(pty_.slave(), pty_.slave());
          raise(c.sig);
          for (;;) pause();  // stuck: no key is read again
        },
        ::testing::KilledBySignal(c.raised_again), "")
        << "signal " << c.sig;
    termios after{};
    tcgetattr(pty_.slave(), &after);
    EXPECT_EQ(after.c_lflag, before.c_lflag) << "signal " << c.sig;
    EXPECT_EQ(after.c_iflag, before.c_iflag) << "signal " << c.sig;
    const std::string sent = pty_.output();
    EXPECT_NE(sent.find("\x1b[?1049l"), std::string::npos)
        << "signal " << c.sig << ": still on the alternate screen";
    EXPECT_NE(sent.rfind("\x1b[?25h"), std::string::npos)
        << "signal " << c.sig << ": the cursor hidden";
  }
}

// A terminal type that cannot be used is refused with the terminal exactly as it was.
TEST_F(QuietTerminalTest, ARefusedTerminalTypeLeavesTheTerminalAsItWas) {
  const auto dir =
      std::filesystem::temp_directory_path() / ("slope-terminfo-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir / "n");
  {
    // The smallest entry there is: a name and no capabilities.
    std::ofstream entry(dir / "nocaps.src");
    entry << "nocaps|a terminal with no capabilities,\n";
  }
  const std::string tic = "tic -x -o " + dir.string() + " " + (dir / "nocaps.src").string();
  ASSERT_EQ(std::system(tic.c_str()), 0);
  setenv("TERMINFO", dir.c_str(), 1);
  for (const char* type : {"dumb", "nocaps", "no-such-terminal-type"}) {
    setenv("TERM", type, 1);
    termios before{};
    tcgetattr(pty_.slave(), &before);
    EXPECT_THROW(TerminalScreen(pty_.slave(), pty_.slave()), std::runtime_error) << type;
    termios after{};
    tcgetattr(pty_.slave(), &after);
    EXPECT_EQ(after.c_lflag, before.c_lflag) << type;
    EXPECT_EQ(after.c_iflag, before.c_iflag) << type;
    EXPECT_EQ(after.c_oflag, before.c_oflag) << type;
    EXPECT_EQ(pty_.output(), "") << type << ": wrote to the terminal";
    for (const int sig : {SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGPIPE, SIGTSTP}) {
      struct sigaction now {};
      sigaction(sig, nullptr, &now);
      EXPECT_EQ(now.sa_handler, SIG_DFL) << type << ": signal " << sig;
    }
  }
  std::filesystem::remove_all(dir);
}

// A limit on descriptors that leaves fewer free than taking the terminal needs is said in one line
// that names it, before anything on the terminal changes: none free, or all but one.
TEST_F(QuietTerminalTest, TooFewFileDescriptorsAreSaidBeforeTheTerminalChanges) {
  rlimit was{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &was), 0);
  termios before{};
  tcgetattr(pty_.slave(), &before);
  for (const int free : {0, 3, 7}) {
    // The limit under which exactly `free` descriptors are not in use.
    rlim_t limit = 0;
    for (int left = free;; ++limit) {
      if (fcntl(static_cast<int>(limit), F_GETFD) == -1 && left-- == 0) break;
    }
    rlimit low = was;
    low.rlim_cur = limit;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    std::string said;
    try {
      TerminalScreen screen(pty_.slave(), pty_.slave());
    } catch (const std::runtime_error& e) {
      said = e.what();
    }
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &was), 0);
    EXPECT_EQ(said, "ulimit -n " + std::to_string(limit) +
                        " leaves too few file descriptors to take the terminal")
        << free << " free";
    termios after{};
    tcgetattr(pty_.slave(), &after);
    EXPECT_EQ(after.c_lflag, before.c_lflag) << free << " free";
    EXPECT_EQ(pty_.output(), "") << free << " free: wrote to the terminal";
  }
}

// Each step runs once, the last pushed first; one that throws does not stop the steps under it,
// and what is left when the stack goes runs then.
TEST(UndoStack, RunsEveryStepLastFirstEvenPastOneThatThrows) {
  std::string ran;
  {
    UndoStack undo;
    undo.push([&] { ran += 'a'; });
    undo.push([&] {
      ran += 'b';
      throw std::runtime_error("b failed");
    });
    undo.push([&] {
      ran += 'c';
      throw 3;
    });
    undo.push([&] { ran += 'd'; });
    EXPECT_FALSE(undo.empty());
    undo.unwind();
    EXPECT_EQ(ran, "dcba");
    EXPECT_TRUE(undo.empty());
    undo.unwind();
    EXPECT_EQ(ran, "dcba");
    undo.push([&] { ran += 'e'; });
  }
  EXPECT_EQ(ran, "dcbae");
}

TEST(TerminalPadding, IsTakenOutOfEveryCapability) {
  struct Case {
    std::string_view in;
    std::string_view out;
  };
  const Case cases[] = {
      {"\x1b[H\x1b[J$<50>", "\x1b[H\x1b[J"},
      {"\x1b[%i%p1%d;%p2%dH$<5>", "\x1b[%i%p1%d;%p2%dH"},
      {"$<2*/>\x1b[K", "\x1b[K"},
      {"a$<1.5*>b", "ab"},
      {"$<>x", "x"},
      {"costs $<money>", "costs $<money>"},
      {"$<", "$<"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(without_padding(c.in), c.out) << c.in;
}

// Every terminal type on this machine whose entry has padding: what the program sends to take
// it, draw a whole screen on it and give it back never shows a $<N>.
TEST(TerminalPadding, NeverReachesAnyTerminalType) {
  std::set<std::string> padded;
  for (const char* root : {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"}) {
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root, error)) {
      if (!entry.is_regular_file()) continue;
      std::ifstream file(entry.path(), std::ios::binary);
      const std::string bytes{std::istreambuf_iterator<char>(file), {}};
      if (bytes.find("$<") != std::string::npos) padded.insert(entry.path().filename().string());
    }
  }
  for (const char* common : {"vt100", "vt102", "vt220", "linux", "screen", "xterm-256color"}) {
    padded.insert(common);
  }
  // Cells here and there in every colour, with gaps between them, and the whole screen once.
  ScreenImage image;
  for (int i = 0; i < 128; ++i) {
    image.at(1 + i % kRows, 1 + (i * 13) % kColumns) = {static_cast<std::uint8_t>(i * 2 + 1),
                                                        static_cast<std::uint8_t>(i * 37)};
  }
  image.cursor_visible = true;
  int checked = 0;
  std::set<std::string> seen;
  for (const std::string& type : padded) {
    TerminalStrings strings;
    try {
      strings = terminal_strings(type.c_str());
    } catch (const std::runtime_error&) {
      continue;  // no cursor addressing: refused at start
    }
    const TerminalCaps& caps = strings.caps;
    // Many entries differ only in what the program does not use: each set of sequences once.
    std::string signature = strings.enter + '|' + strings.leave + '|' + caps.move_to(12, 34);
    for (const auto& sequence : {caps.move_right, caps.foreground_to, caps.background_to}) {
      signature += '|' + (sequence ? sequence(13) : std::string("-"));
    }
    signature += caps.clear_attributes + caps.bold + caps.blink + caps.hide_cursor +
                 caps.show_cursor + caps.alternate_set_on + caps.alternate_set_off +
                 std::to_string(caps.colours);
    if (!seen.insert(signature).second) continue;
    FrameWriter writer(strings.caps);
    std::string sent = strings.enter;
    sent += writer.frame(image, 80, 25);
    image.cursor_row = 5;
    sent += writer.frame(image, 80, 25);
    sent += writer.frame(image, 100, 30);
    sent += strings.leave;
    image.cursor_row = 1;
    EXPECT_EQ(sent.find("$<"), std::string::npos) << type;
    ++checked;
  }
  EXPECT_GT(padded.size(), 1000U) << "few terminal types with padding; is ncurses-term installed?";
  EXPECT_GT(checked, 100) << "few kinds of terminal checked";
  std::printf("%zu terminal types with padding, %d kinds of them drawn on\n", padded.size(),
              checked);
}

}  // namespace
}  // namespace slope::platform::terminal
