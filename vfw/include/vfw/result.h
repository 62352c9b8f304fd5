// Results of the runtime's calls: a value, or the driver's VfW error code with its name.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "win16/types.h"

namespace vfw {

// "DV_ERR_PARAM1" for 11, and so on; "DV_ERR_<n>" for a number without a name.
std::string ErrorName(DWORD code);

struct Error {
  DWORD code = DV_ERR_NONSPECIFIC;
  std::string what;  // the operation that failed
  std::string Name() const { return ErrorName(code); }
  // "what: DV_ERR_NAME (code)"
  std::string Message() const;
};

template <class T>
class Result {
 public:
  Result(T value) : state_(std::move(value)) {}
  Result(Error error) : state_(std::move(error)) {}
  bool ok() const { return std::holds_alternative<T>(state_); }
  explicit operator bool() const { return ok(); }
  T& value() { return std::get<T>(state_); }
  const T& value() const { return std::get<T>(state_); }
  T& operator*() { return value(); }
  T* operator->() { return &value(); }
  const Error& error() const { return std::get<Error>(state_); }

 private:
  std::variant<T, Error> state_;
};

template <>
class Result<void> {
 public:
  Result() = default;
  Result(Error error) : error_(std::move(error)), ok_(false) {}
  bool ok() const { return ok_; }
  explicit operator bool() const { return ok_; }
  const Error& error() const { return error_; }

 private:
  Error error_;
  bool ok_ = true;
};

// DV_ERR_OK as success, anything else as the error of `what`.
inline Result<void> Check(DWORD code, std::string_view what) {
  if (code == DV_ERR_OK) return {};
  return Error{code, std::string(what)};
}

}  // namespace vfw
