// SPDX-License-Identifier: MIT
#pragma once
// The one way a parser or a file operation reports failure: a value, or one line saying what went
// wrong. What ends the program or fails a construction throws instead.

#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace slope {

// The failure side of a Result; `Error` is a one-line message unless a parser needs more.
template <class Error = std::string>
struct Failure {
  Error error;
};
Failure(const char*)->Failure<std::string>;
Failure(std::string)->Failure<std::string>;

template <class T, class Error = std::string>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit
  Result(Failure<Error> failure)  // NOLINT: implicit, so that `return Failure{...}` reads well
      : state_(std::in_place_index<1>, std::move(failure.error)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  // Only when ok().
  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  // Only when !ok().
  const Error& error() const { return std::get<1>(state_); }

 private:
  std::variant<T, Error> state_;
};

// For an operation that gives nothing back but may fail.
template <class Error>
class [[nodiscard]] Result<void, Error> {
 public:
  Result() = default;
  Result(Failure<Error> failure) : error_(std::move(failure.error)), ok_(false) {}  // NOLINT

  bool ok() const { return ok_; }
  explicit operator bool() const { return ok_; }
  const Error& error() const { return error_; }

 private:
  Error error_{};
  bool ok_ = true;
};

}  // namespace slope
