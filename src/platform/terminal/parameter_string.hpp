// SPDX-License-Identifier: MIT
#pragma once
// A terminfo string with parameters, such as cup's "\E[%i%p1%d;%p2%dH", put together without
// the terminal library when it uses only what cursor moves use: text, %%, %i, %p1 to %p9 and a
// plain %d. It gives the bytes tiparm gives, a hundred times faster; others are left to tiparm.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace slope::platform::terminal {

class ParameterString final {
 public:
  // Nothing when the string uses anything else (conditions, arithmetic, padded numbers).
  static std::optional<ParameterString> parse(std::string_view capability);
  // The string with parameters 1 and 2 (the others are 0).
  std::string format(int first, int second = 0) const;

 private:
  struct Step {
    enum class Kind { text, increment, push, print } kind = Kind::text;
    int value = 0;  // the parameter pushed (1-9), or where the text starts in texts_
    int size = 0;   // the text's length
  };
  std::string texts_;
  std::vector<Step> steps_;
};

}  // namespace slope::platform::terminal
