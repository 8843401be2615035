// SPDX-License-Identifier: MIT
#pragma once
// What the board shows: its entries as JSON and the table as a page, every field escaped.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "board/store.hpp"

namespace slope::board {

// Text as it may stand in HTML, in an element or an attribute's quotes.
std::string html_escaped(std::string_view text);

// An entry as the API gives it; with its run's text, where to watch it and where to race it when
// it has one.
nlohmann::json entry_json(const Entry& entry, std::string_view page_url);

// The game's page at `page_url` playing an entry's run, or racing the game of it that the entry
// ranks, on its own slope.
std::string watch_address(std::string_view page_url, const Entry& entry);
std::string race_address(std::string_view page_url, const Entry& entry);

struct TablePage {
  std::vector<Entry> all_time;
  std::optional<std::string> day;  // today's, or the one asked for
  std::vector<Entry> of_day;
};

// The whole page of the table. Each entry links to /watch/ID and /race/ID, which open the game's
// page at the run, or racing it.
std::string table_html(const TablePage& page);

}  // namespace slope::board
