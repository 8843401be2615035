#pragma once
// What a parser or a file operation gives back: its value, or one line saying what went wrong.
// Exceptions stay for what ends the program; a bad file is the user's to fix, so it is a result.

#include <string>
#include <utility>
#include <variant>

namespace slope {

// The failure half of a Result, so that `return Error{"..."};` reads as what it is.
struct Error {
  std::string message;
};

template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}      // NOLINT: implicit
  Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}  // NOLINT: implicit

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  const std::string& error() const { return std::get<1>(state_).message; }

 private:
  std::variant<T, Error> state_;
};

// An operation that gives nothing back but may fail.
struct Done {};
using Status = Result<Done>;

}  // namespace slope
