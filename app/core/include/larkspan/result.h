#pragma once
// Errors as values at the seams: a Result holds either a value or an Error with a
// one-line description. (C++20 has no std::expected yet; this is the small subset used.)
#include <cassert>
#include <string>
#include <utility>
#include <variant>

namespace larkspan {

// What a failed file operation ran into, where the user can be told in plain words.
enum class Fault { Other, DiskFull, NotAllowed };

struct Error {
  Error() = default;
  Error(std::string text, Fault why = Fault::Other) : message(std::move(text)), fault(why) {}

  std::string message;
  Fault fault = Fault::Other;
};

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() {
    assert(ok());
    return std::get<0>(state_);
  }
  const T& value() const {
    assert(ok());
    return std::get<0>(state_);
  }
  T& operator*() { return value(); }
  const T& operator*() const { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  const Error& error() const {
    assert(!ok());
    return std::get<1>(state_);
  }

 private:
  std::variant<T, Error> state_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : error_(std::move(error)), ok_(false) {}

  bool ok() const { return ok_; }
  explicit operator bool() const { return ok_; }
  const Error& error() const {
    assert(!ok_);
    return error_;
  }

 private:
  Error error_;
  bool ok_ = true;
};

using Status = Result<void>;

}  // namespace larkspan
