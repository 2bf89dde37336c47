// The one error style of a step that can fail and lets its caller go on (the tools, the
// screenshots, a module's check): its value, or a message that names what went wrong.
// Exceptions stay inside the step that raised them. The show's own steps never return an
// error: a failure there ends the run as a value (lowlevel/failure.h, Fail in exit.h).
// Beside it only file.h's bool + errno, the system's own style, kept because the errno is
// the value the readers report.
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
