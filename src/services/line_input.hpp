// SPDX-License-Identifier: MIT
#pragma once
// The one item the line input takes from a typed line.

#include <optional>
#include <string>
#include <string_view>

namespace slope {

inline constexpr std::size_t kLineLimit = 255;  // characters the line editor holds

// Leading blanks are skipped; a quoted item runs to the next double quote (or the end) and is
// taken as it stands; any other runs to the first comma or the end, trailing blanks removed.
// Nothing when anything but blanks follows the item: the input is asked again.
std::optional<std::string> take_item(std::string_view line);

}  // namespace slope
