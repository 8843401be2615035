// SPDX-License-Identifier: MIT
#include <array>
#include <string>

#include "cp437_text.hpp"
#include "game.hpp"

namespace slope::game {

namespace {

// The panel is written from column 30: rows 1-23 reach column 80, row 24 stops at column 79 so
// that writing it cannot scroll the screen.
constexpr int kPanelColumn = 30;
constexpr std::size_t kPanelWidth = 51;
constexpr std::size_t kLastPanelRowWidth = 50;
constexpr int kPanelRows = 24;
constexpr int kStatusBarWidth = 79;  // column 80 of row 25 keeps the colour of the last clear

// A panel row in code page 437, padded with blanks to its width.
constexpr Cp437Text<kPanelWidth> panel_row(std::string_view utf8, std::size_t width = kPanelWidth) {
  auto row = cp437<kPanelWidth>(utf8);
  while (row.length < width) row.bytes[row.length++] = ' ';
  return row;
}

// Mountains, the title in block letters (rows 7-14, clear of the mountain lines), the figure
// and the credit. Each row starts with the panel's edge line.
constexpr std::array<Cp437Text<kPanelWidth>, kPanelRows> kPanel{{
    panel_row(R"(│SCORE       _____)"),
    panel_row(R"(│           /     \        _____       _____)"),
    panel_row(R"(│ TIME     /       \      /     \     /     \)"),
    panel_row(R"(│         /         \    /       \   /       \)"),
    panel_row(R"(│        /           \  /         \ /         \)"),
    panel_row(R"(│       /             \/           /           \)"),
    panel_row(R"(│   /\ /            ██ \          /             \)"),
    panel_row(R"(│  /  \      ▄█████ ██  \        /               \)"),
    panel_row(R"(│ /    \     ██     ██          /)"),
    panel_row(R"(│/      \    ▀████▄ ██ ▄████▄ █████▄ ▄████▄)"),
    panel_row(R"(│        \       ██ ██ ██  ██ ██  ██ ██▄▄██)"),
    panel_row(R"(│         \  █████▀ ██ ▀████▀ █████▀ ▀█▄▄▄▄)"),
    panel_row(R"(│                             ██)"),
    panel_row(R"(│             ▄               ██)"),
    panel_row(R"(│           ▄███▄)"),
    panel_row(R"(│           │o o│)"),
    panel_row(R"(│           │ / │)"),
    panel_row(R"(│        ───│└─┘│───)"),
    panel_row(R"(│            │ │)"),
    panel_row(R"(│           ─┘ └─)"),
    panel_row(R"(│)"),
    panel_row(R"(│                by ZUBE KARN)"),
    panel_row(R"(│)"),
    panel_row(R"(│ (CONTROLS F,G,H))", kLastPanelRowWidth),
}};

constexpr bool rows_have_their_widths() {
  for (std::size_t i = 0; i + 1 < kPanel.size(); ++i) {
    if (kPanel[i].length != kPanelWidth) return false;
  }
  return kPanel.back().length == kLastPanelRowWidth;
}
static_assert(rows_have_their_widths(), "a panel row is longer than its width");

constexpr auto kEdgeLine = cp437<1>("│");

}  // namespace

void Game::draw_screen() {
  for (int row = 1; row <= 22; ++row) {
    services_.move_cursor(row, kPanelColumn);
    services_.write_text(kPanel[static_cast<std::size_t>(row - 1)].view(), true);
  }
  for (int row = 23; row <= 24; ++row) {
    services_.move_cursor(row, kPanelColumn);
    services_.write_text(kPanel[static_cast<std::size_t>(row - 1)].view(), false);
  }

  services_.set_colour(std::nullopt, 7);
  services_.move_cursor(25, 1);
  services_.write_text(services_.repeat_char(kStatusBarWidth, ' '), false);

  // The border column takes the colour of the call: invisible black on black before the first
  // game, a grey line later.
  services_.set_colour(std::nullopt, 0);
  for (int row = 1; row <= 24; ++row) {
    services_.move_cursor(row, 1);
    services_.write_text(kEdgeLine.view(), false);
  }
}

void Game::show_clock() {
  services_.set_colour(12, 7);
  services_.move_cursor(4, 31);
  // Minutes and seconds; the hours are not shown.
  services_.write_text(services_.read_clock().substr(3, 5), true);
}

void Game::show_score() {
  services_.move_cursor(2, 32);
  services_.set_colour(12, 7);
  services_.write_number(state_.score, true);
  services_.set_colour(7, 0);
}

}  // namespace slope::game
