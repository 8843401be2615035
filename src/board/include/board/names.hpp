// SPDX-License-Identifier: MIT
#pragma once
// The name an entry is shown under: what a player may call themselves on a table anyone reads.

#include <string>
#include <string_view>

#include "result.hpp"

namespace slope::board {

inline constexpr std::size_t kMaxNameCharacters = 20;

// The name as it is kept: 1 to 20 printable characters of UTF-8, no control or formatting
// characters (nothing that turns text round or hides it), no blank at either end. Markup and
// quotes are kept as they are, since every page writes them escaped.
Result<std::string> check_name(std::string_view name);

}  // namespace slope::board
