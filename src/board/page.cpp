// SPDX-License-Identifier: MIT
#include "board/page.hpp"

#include <cstdio>

namespace slope::board {

namespace {

// Turns entries into what a client sees: a JSON object, the HTML page of tables, and the addresses
// that open a run in the game page. Nothing is kept between calls, and each result is built from
// the arguments alone. In the HTML, text such as names and captions goes through html_escaped(),
// while numbers go in as they are. The addresses need an entry with its run text, which
// entry_json() checks before it asks for them. Times are shown as minutes and two digits of
// seconds: 125 becomes "2:05".
std::string clock_text(int seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%d:%02d", seconds / 60, seconds % 60);
  return text;
}

// Appends to `out`, so that several tables can follow one another on a page.
void add_table(std::string& out, const std::string& caption, const std::vector<Entry>& entries) {
  out += "<table>\n<caption>" + html_escaped(caption) + "</caption>\n";
  out +=
      "<thead><tr><th>#</th><th>Name</th><th>Score</th><th>Time</th><th>Frames</th>"
      "<th>Sent</th><th></th></tr></thead>\n<tbody>\n";
  // The colspan is the number of headings above: a new column changes the heading, this number and
  // the row below.
  if (entries.empty()) out += "<tr><td colspan=\"7\">No runs yet.</td></tr>\n";
  for (const auto& e : entries) {
    const std::string id = std::to_string(e.id);
    // The first ten characters of `submitted` are its date, so the time of day is not shown.
    out += "<tr id=\"run-" + id + "\"><td>" + std::to_string(e.rank) + "</td><td>" +
           html_escaped(e.name) + "</td><td>" + std::to_string(e.score) + "</td><td>" +
           clock_text(e.seconds) + "</td><td>" + std::to_string(e.frames) + "</td><td>" +
           html_escaped(e.submitted.substr(0, 10)) + "</td><td><a href=\"/watch/" + id +
           "\">Watch</a> <a href=\"/race/" + id + "\">Race</a></td></tr>\n";
  }
  out += "</tbody>\n</table>\n";
}

}  // namespace

// Both kinds of quotes are replaced too, so the result also fits inside an attribute. The text is
// read once, so the "&" of a replacement is not replaced again: "a<b" gives "a&lt;b".
std::string html_escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// The run follows the "#", the part of an address that a browser keeps to itself and does not send
// to the page's server.
std::string watch_address(std::string_view page_url, const Entry& entry) {
  return std::string(page_url) + "#run=" + entry.run;
}

std::string race_address(std::string_view page_url, const Entry& entry) {
  // The game the board ranked, named, since a race's own choice of the best game may differ on a
  // tie or a game cut short.
  const char* joint = page_url.find('?') == std::string_view::npos ? "?" : "&";
  // The query has to come before the "#", or it would be read as part of the run. "/index.html"
  // with game 2 gives "/index.html?game=2#race=..."; an address that already has a "?" gets
  // "&game=2".
  return std::string(page_url) + joint + "game=" + std::to_string(entry.game) +
         "#race=" + entry.run;
}

nlohmann::json entry_json(const Entry& e, std::string_view page_url) {
  nlohmann::json j = {{"id", e.id},       {"rank", e.rank},          {"name", e.name},
                      {"score", e.score}, {"frames", e.frames},      {"seconds", e.seconds},
                      {"game", e.game},   {"submitted", e.submitted}};
  // The key is there without a day too, as null.
  j["day"] = e.day ? nlohmann::json(*e.day) : nlohmann::json(nullptr);
  // Entries of a table come without their run, so they get no addresses, and their caller may pass
  // an empty `page_url`.
  if (!e.run.empty()) {
    j["run"] = e.run;
    j["watch"] = watch_address(page_url, e);
    j["race"] = race_address(page_url, e);
  }
  return j;
}

std::string table_html(const TablePage& page) {
  std::string out =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<title>Slope: the board</title>\n<style>\n"
      "body{background:#0000aa;color:#fff;font-family:monospace;margin:2em}\n"
      "table{border-collapse:collapse;margin-bottom:2em}\n"
      "caption{text-align:left;font-weight:bold;padding:.3em 0}\n"
      "th,td{padding:.2em .8em;text-align:left}\n"
      "tbody tr:nth-child(odd){background:#0000cc}\n"
      "a{color:#ffff55}\n</style>\n</head>\n<body>\n<h1>Slope: the board</h1>\n"
      "<p>Every run here was replayed by the board itself: its score is the score its run "
      "gives.</p>\n";
  // `of_day` is shown only when `day` is set; the table of all time is there even when empty.
  if (page.day) add_table(out, "The slope of " + *page.day, page.of_day);
  add_table(out, "All time", page.all_time);
  out += "</body>\n</html>\n";
  return out;
}

}  // namespace slope::board
