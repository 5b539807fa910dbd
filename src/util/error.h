#pragma once
// The one way a failure travels up to the program's exit: a finished message
// for the user and the exit status it leads to. A function that gives a value
// returns Result<T>; one that gives none returns std::optional<Error>, empty on
// success. Only the outermost layer prints the message and ends the program.
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "util/exit_status.h"

namespace ostrel {

struct Error {
  int status = kExitFailure;
  std::string message;  // without the program's "ostrel: " prefix

  bool operator==(const Error&) const = default;
};

// A value or the Error that stopped it (std::expected arrives only with C++23).
template <class T>
class Result {
 public:
  Result(T value) : held_(std::in_place_index<0>, std::move(value)) {}      // NOLINT: implicit, like std::expected
  Result(Error error) : held_(std::in_place_index<1>, std::move(error)) {}  // NOLINT
  bool ok() const { return held_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& operator*() { return std::get<0>(held_); }
  const T& operator*() const { return std::get<0>(held_); }
  T* operator->() { return &std::get<0>(held_); }
  const T* operator->() const { return &std::get<0>(held_); }
  const Error& error() const { return std::get<1>(held_); }

 private:
  std::variant<T, Error> held_;
};

}  // namespace ostrel
