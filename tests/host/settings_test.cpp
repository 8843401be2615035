// SPDX-License-Identifier: MIT
// The settings file: what each good line sets, what each bad line says, and the command line
// winning over the file.
#include "host/settings.hpp"
#include "../temp_folder.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace slope {
namespace {

// Feeds settings text to parse_settings, paths to load_settings and arguments to parse_options,
// then compares the resulting Options or the exact error text with tables of expected values. Kept
// is the small record those tables spell out: kept() reduces an Options to it, and expect_kept()
// compares an Options with it field by field. Command-line cases run in a fixed order, since the
// Options parsed from the file are the base that parse_options starts from. Tests that need real
// files use the SettingsFile fixture, which supplies a temporary folder and a helper to write into
// it.
struct Kept {
  int fps;
  bool mute;
  bool window;
  KeyMode keys;
  // Rows that list four values leave this one true, so a row needs a fifth value just where it
  // expects hints off.
  bool hints = true;
};

Kept kept(const Options& o) {
  // The values are matched to Kept's fields by position. mute and window are both bool, so
  // swapping them here or in the struct would still compile and quietly compare the wrong
  // settings.
  return {o.frames_per_second, o.mute, o.window, o.keys, o.hints};
}

void expect_kept(const Options& o, const Kept& want, std::string_view label) {
  // EXPECT rather than ASSERT lets the remaining fields be compared after a mismatch, so one run
  // shows each field that differs, with the label naming the case.
  EXPECT_EQ(o.frames_per_second, want.fps) << label;
  EXPECT_EQ(o.mute, want.mute) << label;
  EXPECT_EQ(o.window, want.window) << label;
  EXPECT_EQ(o.keys, want.keys) << label;
  EXPECT_EQ(o.hints, want.hints) << label;
}

TEST(SettingsParse, GoodFilesSetWhatTheySay) {
  // Taken from Options itself, so rows that expect defaults follow a change there. Rows that spell
  // out 15 for an unset fps do not, and need editing if the default frame rate changes.
  const Kept defaults = kept(Options{});
  struct Case {
    std::string_view text;
    Kept want;
  };
  // Each row starts from fresh defaults, so settings it does not name keep their default. In the
  // mute row, the blanks around key and value, the trailing comment and the carriage return are
  // dropped, leaving yes: {15, true, false, exact}. The byte order mark literal is split before
  // fps because a hex escape takes in each hex digit that follows, and f is one.
  const std::vector<Case> cases = {
      {"", defaults},
      {"# only a comment\n\n   \n\t\n", defaults},
      {"fps = 20\n", {20, false, false, KeyMode::exact}},
      {"fps=60", {60, false, false, KeyMode::exact}},
      {"fps = 5\n", {5, false, false, KeyMode::exact}},
      {"  mute   =   yes   # no sound at work\r\n", {15, true, false, KeyMode::exact}},
      {"mute = true\nwindow = on\n", {15, true, true, KeyMode::exact}},
      {"window = off\nmute = false\nkeys = exact\n", defaults},
      {"keys = easy\n", {15, false, false, KeyMode::easy}},
      {"hints = no\n", {15, false, false, KeyMode::exact, false}},
      {"hints = off\nkeys = easy\n", {15, false, false, KeyMode::easy, false}},
      {"hints = yes\n", defaults},
      {"# Slope\nfps = 30\nmute = no\nwindow = yes\nkeys = easy\n",
       {30, false, true, KeyMode::easy}},
      // A byte order mark, as some editors start a UTF-8 file.
      {"\xEF\xBB\xBF"
       "fps = 20\n",
       {20, false, false, KeyMode::exact}},
  };
  for (const auto& c : cases) {
    const auto parsed = parse_settings(c.text, "slope.conf");
    // ASSERT leaves the test here on a failed parse, before value() is asked of a result that
    // holds an error.
    ASSERT_TRUE(parsed) << c.text << ": " << parsed.error();
    expect_kept(parsed.value(), c.want, c.text);
  }
}

// Where --submit sends runs, and the name they go under.
TEST(SettingsParse, TheBoardAndTheNameAreTakenAsWritten) {
  // Blanks inside the name and the angle brackets come through unchanged; nothing is escaped at
  // this stage.
  const auto parsed = parse_settings(
      "board_url = https://board.example/slope/\nname = Ann <the skier>\n", "slope.conf");
  ASSERT_TRUE(parsed) << parsed.error();
  EXPECT_EQ(parsed->board_url, "https://board.example/slope/");
  EXPECT_EQ(parsed->name, "Ann <the skier>");
  EXPECT_EQ(Options{}.board_url, "");
}

TEST(SettingsParse, TheFileChangesOnlyTheDefaultsItNames) {
  // The third argument replaces the built-in defaults as the starting point. The file's no
  // overrides mute = true, while 40 survives because the text does not name fps.
  Options defaults;
  defaults.mute = true;
  defaults.frames_per_second = 40;
  const auto parsed = parse_settings("mute = no\n", "slope.conf", defaults);
  ASSERT_TRUE(parsed);
  expect_kept(parsed.value(), {40, false, false, KeyMode::exact}, "mute = no over mute");
}

TEST(SettingsParse, EachBadLineSaysWhereAndWhatIsWrong) {
  struct Case {
    // Owning strings, not views: some rows build their text and message at run time, and a view of
    // such a temporary would dangle once the table is built.
    std::string text;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"fps = 4\n", "slope.conf:1: fps must be a whole number from 5 to 60, not '4'"},
      {"fps = 61\n", "slope.conf:1: fps must be a whole number from 5 to 60, not '61'"},
      {"fps = 15x\n", "slope.conf:1: fps must be a whole number from 5 to 60, not '15x'"},
      {"fps = -20\n", "slope.conf:1: fps must be a whole number from 5 to 60, not '-20'"},
      {"fps =\n", "slope.conf:1: fps has no value"},
      {"fps = # later\n", "slope.conf:1: fps has no value"},
      {"# settings\n\nfps 20\n", "slope.conf:3: expected 'key = value', not 'fps 20'"},
      {"= 20\n", "slope.conf:1: no setting before '='"},
      {"speed = 3\n",
       "slope.conf:1: unknown setting 'speed' (there are fps, mute, window, keys, hints, "
       "share_url, board_url, name)"},
      {"Mute = yes\n",
       "slope.conf:1: unknown setting 'Mute' (there are fps, mute, window, keys, hints, "
       "share_url, board_url, name)"},
      {"record = game.demo\n",
       "slope.conf:1: unknown setting 'record' (there are fps, mute, window, keys, hints, "
       "share_url, board_url, name)"},
      {"mute = maybe\n", "slope.conf:1: mute must be yes or no, not 'maybe'"},
      {"window = 1\n", "slope.conf:1: window must be yes or no, not '1'"},
      {"hints = none\n", "slope.conf:1: hints must be yes or no, not 'none'"},
      {"keys = lazy\n", "slope.conf:1: keys must be exact or easy, not 'lazy'"},
      {"keys = EASY\n", "slope.conf:1: keys must be exact or easy, not 'EASY'"},
      {"share_url = slope.example/index.html\n",
       "slope.conf:1: share_url: an http://, https:// or file:// address is needed, not "
       "'slope.example/index.html'"},
      {"share_url = https://a.example/my page.html\n",
       "slope.conf:1: share_url: an address has no blanks or controls: "
       "'https://a.example/my page.html'"},
      {"share_url = https://a.example/\x1b]2;x\n",
       "slope.conf:1: share_url: an address has no blanks or controls: "
       "'https://a.example/\\x1b]2;x'"},
      // A C1 control (CSI as UTF-8, and as the one byte an 8-bit terminal takes it for), a byte of
      // no UTF-8 character, DEL: whatever a terminal could act on when --share prints it.
      {"share_url = https://a.example/\xC2\x9B"
       "2J\n",
       "slope.conf:1: share_url: an address has no blanks or controls: "
       "'https://a.example/\\xc2\\x9b2J'"},
      {"share_url = https://a.example/\x9B"
       "2J\n",
       "slope.conf:1: share_url: an address has no blanks or controls: "
       "'https://a.example/\\x9b2J'"},
      {"share_url = https://a.example/\xC3(\n",
       "slope.conf:1: share_url: an address has no blanks or controls: "
       "'https://a.example/\\xc3('"},
      {"share_url = https://a.example/\x7f\n",
       "slope.conf:1: share_url: an address has no blanks or controls: "
       "'https://a.example/\\x7f'"},
      {"fps = 20\nmute = yes\nfps = 30\n", "slope.conf:3: fps is already set on line 1"},
      {"fps = 20\nkeys = easy\nmute = loud\nwindow = what\n",
       "slope.conf:3: mute must be yes or no, not 'loud'"},
      // What is quoted is cut to a sane length; making it safe to print is print_message's.
      {"keys = " + std::string(200, 'x') + "\n",
       "slope.conf:1: keys must be exact or easy, not '" + std::string(60, 'x') + "...'"},
      {std::string(10'000'000, 'y') + "\n",
       "slope.conf:1: expected 'key = value', not '" + std::string(60, 'y') + "...'"},
      {"\x1b[?1049h\x1b]2;pwned\a\n",
       "slope.conf:1: expected 'key = value', not '\\x1b[?1049h\\x1b]2;pwned\\x07'"},
      // The byte order mark is skipped only where an editor puts it.
      {"fps = 20\n\xEF\xBB\xBFmute = yes\n",
       "slope.conf:2: unknown setting '\xEF\xBB\xBFmute' (there are fps, mute, window, keys, "
       "hints, share_url, board_url, name)"},
      {"board_url = ftp://board.example/\n",
       "slope.conf:1: board_url: a board's address starts with http:// or https://"},
      {"board_url = https://board.example/?x=1\n",
       "slope.conf:1: board_url: a board's address holds no '#' or '?'"},
      {"name = ann\nname = bob\n", "slope.conf:2: name is already set on line 1"},
  };
  for (const auto& c : cases) {
    const auto parsed = parse_settings(c.text, "slope.conf");
    ASSERT_FALSE(parsed) << c.text;
    // The whole message is compared, so rewording an error or adding a setting to the list of
    // known ones means updating these rows.
    EXPECT_EQ(parsed.error(), c.message) << c.text;
  }
}

TEST(SettingsParse, ThePageALinkOpensIsTheProjectsUntilTheFileNamesAnother) {
  const auto none = parse_settings("fps = 20\n", "slope.conf");
  ASSERT_TRUE(none);
  EXPECT_EQ(none->share_url, kDefaultShareUrl);
  EXPECT_TRUE(kDefaultShareUrl.starts_with("https://"));
  EXPECT_TRUE(kDefaultShareUrl.ends_with("/index.html"));
  // The elements deduce as const char*, and the std::string loop variable converts each one so
  // that it can be joined with + below. The last address holds é as valid UTF-8, showing that
  // bytes above 0x7F are not refused as such, unlike the C1 control in the table of bad lines.
  for (const std::string url : {"https://games.example.org/slope/index.html",
                                "http://127.0.0.1:8000/", "file:///usr/share/slope/web/index.html",
                                "https://jeux.example/pistes/\xC3\xA9t\xC3\xA9/"}) {
    // The blanks and comment after the address must be cut off before it is checked, or they would
    // count as blanks inside it.
    const auto parsed = parse_settings("share_url = " + url + "  # mine\n", "slope.conf");
    ASSERT_TRUE(parsed) << url << ": " << parsed.error();
    EXPECT_EQ(parsed->share_url, url);
  }
}

TEST(SettingsParse, TheCommandLineWinsOverTheFile) {
  struct Case {
    std::string_view file;
    std::vector<std::string_view> arguments;
    Kept want;
  };
  // The rows without arguments show that the file's values pass through parse_options untouched.
  // In the --window row the file gives mute and 9 and the argument adds window, so the result is
  // {9, true, true, exact}. Both spellings, --fps 30 and --fps=45, are covered.
  const std::vector<Case> cases = {
      {"fps = 20\n", {}, {20, false, false, KeyMode::exact}},
      {"fps = 20\n", {"--fps", "30"}, {30, false, false, KeyMode::exact}},
      {"fps = 20\n", {"--fps=45"}, {45, false, false, KeyMode::exact}},
      {"keys = easy\n", {}, {15, false, false, KeyMode::easy}},
      {"keys = easy\n", {"--keys", "exact"}, {15, false, false, KeyMode::exact}},
      {"keys = exact\n", {"--keys=easy"}, {15, false, false, KeyMode::easy}},
      {"mute = yes\nfps = 9\n", {"--window"}, {9, true, true, KeyMode::exact}},
      // The file's yes is undone on the command line.
      {"mute = yes\nwindow = yes\n",
       {"--mute=no", "--window=off"},
       {15, false, false, KeyMode::exact}},
      {"mute = no\n", {"--mute=yes"}, {15, true, false, KeyMode::exact}},
  };
  for (const auto& c : cases) {
    const auto file = parse_settings(c.file, "slope.conf");
    ASSERT_TRUE(file) << c.file;
    // The file's Options go in as the base, so an argument overwrites what the file set and an
    // absent one leaves it alone. Parsing in the other order would let the file win.
    const auto parsed = parse_options(c.arguments, file.value());
    ASSERT_TRUE(parsed) << c.file << ": " << parsed.error();
    expect_kept(parsed.value(), c.want, c.file);
  }
}

TEST(SettingsPath, FollowsTheBaseDirectoryRules) {
  struct Case {
    const char* xdg_config_home;
    const char* home;
    std::string_view want;
  };
  // The first value is used just when it is an absolute path; null, empty and relative ones fall
  // back to .config under home. With no usable home either, the result is an empty path, which
  // load_settings takes as no settings file.
  const std::vector<Case> cases = {
      {"/x/config", "/home/p", "/x/config/slope/slope.conf"},
      {nullptr, "/home/p", "/home/p/.config/slope/slope.conf"},
      {"", "/home/p", "/home/p/.config/slope/slope.conf"},
      {"relative/config", "/home/p", "/home/p/.config/slope/slope.conf"},
      {"/x/config", nullptr, "/x/config/slope/slope.conf"},
      {nullptr, nullptr, ""},
      {nullptr, "", ""},
  };
  for (const auto& c : cases) {
    // The label shows a null as (unset), which keeps it apart from an empty string in the failure
    // output.
    EXPECT_EQ(settings_file_path(c.xdg_config_home, c.home).string(), c.want)
        << (c.xdg_config_home ? c.xdg_config_home : "(unset)") << " "
        << (c.home ? c.home : "(unset)");
  }
}

// GoogleTest builds a new fixture object for each test, so files written by one test are not seen
// by the next through temp_.
class SettingsFile : public testing::Test {
 protected:
  void write(const std::filesystem::path& path, std::string_view text) {
    // An ofstream does not create missing folders, so the parents must exist before it opens the
    // path.
    std::filesystem::create_directories(path.parent_path());
    // The stream is a temporary, destroyed at the end of this statement, which flushes and closes
    // the file before a test loads it. Opening also truncates, so a second write to the same path
    // replaces the text.
    std::ofstream(path) << text;
  }
  // Must stay declared before dir_: members are initialised in declaration order, and dir_ is read
  // from temp_.path().
  TempFolder temp_{"slope-settings"};
  std::filesystem::path dir_ = temp_.path();
};

TEST_F(SettingsFile, AFileThatIsNotThereIsNoSettings) {
  Options defaults;
  defaults.frames_per_second = 33;
  // Two ways to have no file: a path where nothing exists, and the empty path settings_file_path
  // returns when it has no base folder. Both must hand back the given defaults, hence 33 and not
  // the built-in 15.
  for (const auto& path : {dir_ / "slope" / "slope.conf", std::filesystem::path{}}) {
    const auto loaded = load_settings(path, defaults);
    ASSERT_TRUE(loaded) << path << ": " << loaded.error();
    EXPECT_EQ(loaded.value().frames_per_second, 33) << path;
  }
  // ~/.config is a file, not a folder: there is still no settings file.
  write(dir_ / "config", "not a folder");
  // Looking below a regular file fails with a different system error (ENOTDIR) from a missing name
  // (ENOENT), and both have to count as no settings.
  EXPECT_TRUE(load_settings(dir_ / "config" / "slope" / "slope.conf"));
}

TEST_F(SettingsFile, ABadLineNamesTheFileAndTheLine) {
  const auto path = dir_ / "slope" / "slope.conf";
  write(path, "fps = 25\nkeys = sloppy\n");
  const auto loaded = load_settings(path);
  ASSERT_FALSE(loaded);
  // Uses path.string() because streaming a filesystem path would put quotes around it, which the
  // message does not have.
  EXPECT_EQ(loaded.error(), path.string() + ":2: keys must be exact or easy, not 'sloppy'");
  write(path, "fps = 25\nkeys = easy\n");
  const auto good = load_settings(path);
  ASSERT_TRUE(good) << good.error();
  expect_kept(good.value(), {25, false, false, KeyMode::easy}, "the file");
}

TEST_F(SettingsFile, AFileThatCannotBeReadIsAnError) {
  const auto path = dir_ / "slope" / "slope.conf";
  std::filesystem::create_directories(path);  // a folder where the file should be
  const auto loaded = load_settings(path);
  ASSERT_FALSE(loaded);
  // The ending is the system's usual wording for EISDIR, so this expectation depends on the
  // platform's error text.
  EXPECT_EQ(loaded.error(), path.string() + ": cannot read it: Is a directory");
}

// Only a regular file of a settings file's size is read: a pipe would hold the program before it
// shows anything, and /dev/zero would fill its memory.
TEST_F(SettingsFile, OnlyARegularFileOfASaneSizeIsRead) {
  // The three files share the name slope.conf, so each gets a folder of its own.
  const auto pipe = dir_ / "pipe" / "slope.conf";
  std::filesystem::create_directories(pipe.parent_path());
  // Nothing opens this pipe for writing, so a plain blocking open for reading would hang the test
  // instead of failing it.
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const auto zero = dir_ / "zero" / "slope.conf";
  std::filesystem::create_directories(zero.parent_path());
  // A link puts the device at the settings path without the privileges that creating a device node
  // needs.
  std::filesystem::create_symlink("/dev/zero", zero);
  const auto big = dir_ / "big" / "slope.conf";
  // The text is valid settings, one long comment and fps = 20, so size is the sole ground for
  // refusal: 2 + 1,048,576 + 10 = 1,048,588 bytes, just over 1 MiB.
  write(big, "# " + std::string(1u << 20, '#') + "\nfps = 20\n");
  struct Case {
    std::filesystem::path path;
    std::string_view why;
  };
  // Case is named on each element because a range-for cannot deduce a type from bare nested
  // braces.
  for (const auto& c : {Case{pipe, "not a regular file"}, Case{zero, "not a regular file"},
                        Case{big, "far too big"}}) {
    const auto loaded = load_settings(c.path);
    ASSERT_FALSE(loaded) << c.path;
    EXPECT_EQ(loaded.error(), c.path.string() + ": cannot read it: " + std::string(c.why));
  }
}

}  // namespace
}  // namespace slope
