/*
 * Checks the kind of a JSON value before reading it, so a wrong kind or absent member raises an
 * input error. Text, array and object results are references into the caller's document, which
 * must outlive them.
 */
#include "core/document.hpp"

#include "core/errors.hpp"

namespace core {

const Json* find_member(const Json& object, std::string_view key) {
  // Without this check, find on a non-object would report the key as merely absent.
  if (!object.is_object())
    throw TypeMismatch("expected an object holding '" + std::string(key) + "'");
  auto it = object.find(key);
  // A member holding JSON null is still found, so it fails later as a TypeMismatch, not a
  // MissingKey.
  return it == object.end() ? nullptr : &*it;
}

const Json& member(const Json& object, std::string_view key) {
  const Json* found = find_member(object, key);
  if (found == nullptr) throw MissingKey(key);
  return *found;
}

double number_of(const Json& value, std::string_view what) {
  if (!value.is_number()) throw TypeMismatch(std::string(what) + " must be a number");
  // Integers beyond 2^53 may be rounded here.
  return value.get<double>();
}

const std::string& text_of(const Json& value, std::string_view what) {
  if (!value.is_string()) throw TypeMismatch(std::string(what) + " must be text");
  return value.get_ref<const std::string&>();
}

double number_member(const Json& object, std::string_view key) {
  // The key doubles as the label: text under "baseline_days" gives "baseline_days must be a
  // number".
  return number_of(member(object, key), key);
}

const std::string& text_member(const Json& object, std::string_view key) {
  return text_of(member(object, key), key);
}

const Json& array_of(const Json& value, std::string_view what) {
  if (!value.is_array()) throw TypeMismatch(std::string(what) + " must be an array");
  return value;
}

const Json& object_of(const Json& value, std::string_view what) {
  if (!value.is_object()) throw TypeMismatch(std::string(what) + " must be an object");
  return value;
}

}  // namespace core
