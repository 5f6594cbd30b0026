// core/document.hpp — reading members of a result document by name.
// Documents loaded from the store are used as stored, so every reader goes through
// these helpers and a missing member becomes MissingKey (400) instead of a crash.
#pragma once
#include "core/json.hpp"

#include <string>
#include <string_view>

namespace core {

// The member `key` of `object`. Throws MissingKey(key) when it is absent and
// TypeMismatch when `object` is not an object.
const Json& member(const Json& object, std::string_view key);

// The member `key` of `object`, or nullptr when it is absent. Throws TypeMismatch when
// `object` is not an object.
const Json* find_member(const Json& object, std::string_view key);

// `value` as a number (integer or real). Throws TypeMismatch for any other kind.
double number_of(const Json& value, std::string_view what);

// `value` as text. Throws TypeMismatch for any other kind.
const std::string& text_of(const Json& value, std::string_view what);

// The member `key` of `object` as a number, or as text, with the failures of `member`
// and of number_of / text_of (named by `key`).
double number_member(const Json& object, std::string_view key);
const std::string& text_member(const Json& object, std::string_view key);

// `value` as an array (throws TypeMismatch otherwise).
const Json& array_of(const Json& value, std::string_view what);

// `value` as an object (throws TypeMismatch otherwise).
const Json& object_of(const Json& value, std::string_view what);

}  // namespace core
