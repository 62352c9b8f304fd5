// The host side's results: a value, or an error that says what failed. Every host function that
// can fail returns one (the tool, the capture runtime, the board's configuration and file sources,
// the writers, the desktop and the GStreamer element's capture source), so that a caller reads
// `if (!result) ... result.error().Message()` everywhere. The platform layer (win16/) keeps the
// platform's own conventions.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace host {

// What failed, in one line for the user.
struct Error {
  std::string message;
  const std::string& Message() const { return message; }
};

// A T, or an E (anything with a Message(): host::Error, or the runtime's error with its code). A
// result is never dropped unseen: a caller that has no use for one says so with a cast to void and
// a word why.
template <class T, class E = Error>
class [[nodiscard]] Expected {
 public:
  Expected(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Expected(E error) : state_(std::in_place_index<1>, std::move(error)) {}
  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() { return std::get<0>(state_); }
  const T& value() const { return std::get<0>(state_); }
  T& operator*() { return value(); }
  const T& operator*() const { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  const E& error() const { return std::get<1>(state_); }

 private:
  std::variant<T, E> state_;
};

template <class E>
class [[nodiscard]] Expected<void, E> {
 public:
  Expected() = default;
  Expected(E error) : error_(std::move(error)), ok_(false) {}
  bool ok() const { return ok_; }
  explicit operator bool() const { return ok_; }
  const E& error() const { return error_; }

 private:
  E error_{};
  bool ok_ = true;
};

// Success of an operation that gives no value.
using Status = Expected<void>;

}  // namespace host
