// core/errors.hpp — the three failure kinds that the request layer answers with 400.
// Anything else that escapes a route is answered 500.
#pragma once
#include <stdexcept>
#include <string>
#include <string_view>

namespace core {

// What the three kinds share: the request was at fault, and what() says how.
struct InputError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A check of the system failed; what() is the one sentence the user reads.
struct ValueError : InputError {
  using InputError::InputError;
};

// A required member of an object or query is absent. what() is the key between
// single quotes ("'csv'"); key() is the bare key.
class MissingKey : public InputError {
 public:
  explicit MissingKey(std::string_view key)
      : InputError("'" + std::string(key) + "'"), key_(key) {}
  const std::string& key() const noexcept { return key_; }

 private:
  std::string key_;
};

// A JSON value has a type that the operation cannot use; what() describes the mismatch.
struct TypeMismatch : InputError {
  using InputError::InputError;
};

}  // namespace core
