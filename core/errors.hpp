// core/errors.hpp — the three failure kinds that the request layer answers with 400.
// Anything else that escapes a route is answered 500.
#pragma once
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace core {

// What the three kinds share: the request was at fault, and what() says how.
struct InputError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A check of the system failed; what() is the one sentence the user reads.
struct ValueError : InputError {
  using InputError::InputError;
};

// Where in an imported file a refusal was found. Each part is absent when the rule has
// none (a missing column has no well, an empty file no line).
struct RecordPlace {
  std::optional<std::size_t> line{};          // 1-based line of the file where the record starts
  std::optional<std::string> well{};          // the record's trimmed well identifier
  std::optional<std::string> column{};        // the header name of the failing field
  std::optional<std::string> value{};         // the failing field (or line) as written
  std::optional<std::size_t> earlier_line{};  // a duplicate: the line of the record it repeats
  friend bool operator==(const RecordPlace&, const RecordPlace&) = default;
};

// A value error of the import that also names its first failing record. what() is the
// same sentence a plain ValueError would carry, so callers that only read it see no change.
class ImportError : public ValueError {
 public:
  ImportError(const std::string& message, RecordPlace place)
      : ValueError(message), place_(std::move(place)) {}
  const RecordPlace& place() const noexcept { return place_; }

 private:
  RecordPlace place_;
};

// A required member of an object or query is absent. what() is the key between
// single quotes ("'csv'"); key() is the bare key.
class MissingKey : public InputError {
 public:
  explicit MissingKey(std::string_view key) : InputError("'" + std::string(key) + "'"), key_(key) {}
  const std::string& key() const noexcept { return key_; }

 private:
  std::string key_;
};

// A JSON value has a type that the operation cannot use; what() describes the mismatch.
struct TypeMismatch : InputError {
  using InputError::InputError;
};

}  // namespace core
