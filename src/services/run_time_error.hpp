// SPDX-License-Identifier: MIT
#pragma once

#include <string_view>

namespace slope {

inline constexpr std::string_view kIllegalFunctionCall = "Illegal function call";

// Where a service sends an argument it cannot take: the program stops with the message.
class RunTimeErrors {
 public:
  virtual ~RunTimeErrors() = default;
  [[noreturn]] virtual void run_time_error(std::string_view message) = 0;
};

}  // namespace slope
