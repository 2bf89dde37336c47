// The one error style: a step gives back its value, or a message that names what
// went wrong. Exceptions stay inside the step that raised them.
#pragma once

#include <string>
#include <utility>

template <class T>
struct Result {
  T value{};
  std::string error;  // empty when the step succeeded
  bool ok() const { return error.empty(); }
};

// What a step gives back that has nothing to give but its success.
struct Done {};
using Status = Result<Done>;

template <class T>
Result<T> Success(T value) {
  Result<T> result;
  result.value = std::move(value);
  return result;
}

template <class T = Done>
Result<T> Failure(std::string why) {
  Result<T> result;
  result.error = std::move(why);
  return result;
}

// A Status from a message that is empty on success.
inline Status StatusOf(std::string error) { return error.empty() ? Status{} : Failure(std::move(error)); }
