// A value or the final error text for the user: how every fallible call of the
// host reports failure. No exceptions cross the command path.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace quarn {

// The error side carries the exact text the caller will show or log.
struct Error {
  std::string text;
};

inline Error error(std::string text) { return Error{std::move(text)}; }

template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit by design
  Result(Error failure) : state_(std::in_place_index<1>, std::move(failure)) {}  // NOLINT

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  const std::string& error() const { return std::get<1>(state_).text; }
  Error take_error() && { return std::get<1>(std::move(state_)); }

 private:
  std::variant<T, Error> state_;
};

// For calls that succeed with nothing to say.
struct Unit {};
using Status = Result<Unit>;
inline Status ok_status() { return Unit{}; }

}  // namespace quarn

// Propagates the error of `expr` to the caller, else yields its value.
#define QUARN_TRY(var, expr)                                  \
  auto var##_result_ = (expr);                                \
  if (!var##_result_.ok()) return std::move(var##_result_).take_error(); \
  auto var = std::move(var##_result_).value()
