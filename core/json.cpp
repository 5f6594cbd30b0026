// Placeholder until the writer and reader land.
#include "core/json.hpp"

#include <stdexcept>

namespace core {
std::string write_json(const Json& value) { return value.dump(); }
void append_json(const Json& value, std::string& out) { out += value.dump(); }
Json read_json(std::string_view text) { return Json::parse(text); }
std::string format_real(double value) { return Json(value).dump(); }
}  // namespace core
