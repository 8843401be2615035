// SPDX-License-Identifier: MIT
#include "parameter_string.hpp"

#include <array>

namespace slope::platform::terminal {

namespace {
// Deeper than any cursor move goes.
constexpr int kStackDepth = 16;
}  // namespace

// Turns the capability into steps that format() replays. The stack depth is followed here because
// format() checks no bounds: a %d with nothing pushed, or a 17th value waiting, is refused before
// it can run.
std::optional<ParameterString> ParameterString::parse(std::string_view capability) {
  ParameterString parsed;
  int depth = 0;  // of the stack as %p pushes and %d pops
  const auto text = [&](std::string_view bytes) {
    auto& steps = parsed.steps_;
    // Only text steps add to texts_, so the last one's bytes are at its end and growing its size
    // is enough.
    if (!steps.empty() && steps.back().kind == Step::Kind::text) {
      steps.back().size += static_cast<int>(bytes.size());
    } else {
      steps.push_back({Step::Kind::text, static_cast<int>(parsed.texts_.size()),
                       static_cast<int>(bytes.size())});
    }
    parsed.texts_ += bytes;
  };
  for (std::size_t i = 0; i < capability.size(); ++i) {
    if (capability[i] != '%') {
      text(capability.substr(i, 1));
      continue;
    }
    if (++i == capability.size()) return std::nullopt;
    const char op = capability[i];
    if (op == '%') {
      text("%");
    } else if (op == 'i') {
      parsed.steps_.push_back({Step::Kind::increment});
    } else if (op == 'p' && i + 1 < capability.size() && capability[i + 1] >= '1' &&
               capability[i + 1] <= '9') {
      // Steps past the digit too, so it is not taken for text; '2' - '0' gives 2.
      parsed.steps_.push_back({Step::Kind::push, capability[++i] - '0'});
      if (++depth > kStackDepth) return std::nullopt;
    } else if (op == 'd' && depth > 0) {
      parsed.steps_.push_back({Step::Kind::print});
      --depth;
    } else {
      // Also reached by %p0, %p without a digit and %d on an empty stack.
      return std::nullopt;
    }
  }
  return parsed;
}

std::string ParameterString::format(int first, int second) const {
  // Slot 0 only fills the place, so that a parameter's number is its index.
  std::array<int, 10> params{0, first, second};
  std::array<int, kStackDepth> stack{};
  std::size_t top = 0;
  std::string out;
  for (const Step& step : steps_) {
    switch (step.kind) {
      case Step::Kind::text:
        out.append(texts_, static_cast<std::size_t>(step.value),
                   static_cast<std::size_t>(step.size));
        break;
      case Step::Kind::increment:
        // Affects later pushes only: cup's string with format(4, 9) prints 5 and 10.
        ++params[1];
        ++params[2];
        break;
      case Step::Kind::push:
        stack[top++] = params[static_cast<std::size_t>(step.value)];
        break;
      case Step::Kind::print: {
        // Last pushed, first printed: %p1%p2%d%d gives parameter 2, then 1.
        const int value = stack[--top];
        out += std::to_string(value);
        break;
      }
    }
  }
  return out;
}

}  // namespace slope::platform::terminal
