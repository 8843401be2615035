// SPDX-License-Identifier: MIT
#pragma once
// The settings file, slope.conf: the long options a player keeps, one `key = value` a line.
//
//   # Slope's settings
//   fps = 20
//   mute = yes
//   window = no
//   keys = easy
//   hints = no
//   share_url = https://games.example.org/slope/index.html
//
// A # starts a comment, to the end of its line; blank lines are skipped. mute, window and hints
// take yes/no (or true/false, on/off), keys takes exact or easy, fps a whole number from 5 to 60,
// share_url the address of the page that links open. The file only changes the defaults: what
// the command line says wins.

#include <filesystem>
#include <string_view>

#include "host/options.hpp"
#include "result.hpp"

namespace slope {

// $XDG_CONFIG_HOME/slope/slope.conf, else $HOME/.config/slope/slope.conf (a relative
// XDG_CONFIG_HOME counts as unset, as the base directory rules say); empty when neither is set.
std::filesystem::path settings_file_path(const char* xdg_config_home, const char* home);

// The lines of a settings file over `defaults`. A bad line fails with "NAME:LINE: what is wrong".
Result<Options> parse_settings(std::string_view text, std::string_view name,
                               const Options& defaults = {});

// The file at `path` over `defaults`; a file that is not there is no settings at all.
Result<Options> load_settings(const std::filesystem::path& path, const Options& defaults = {});

}  // namespace slope
