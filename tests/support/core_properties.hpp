// tests/support/core_properties.hpp — the core properties of an office file, as readers show them.
#pragma once
#include "core/json.hpp"

#include <ctime>
#include <functional>
#include <string>

namespace testing_support {

struct CoreProperties {
  std::string title;
  std::string subject;
  std::string creator;
  std::string description;
  std::string created;  // W3C date-time text, "" when absent
  std::string modified;
};

// docProps/core.xml of the DOCX or XLSX file `package`; a part that is not well-formed fails
// the calling test.
CoreProperties core_properties(const std::string& package);

// The instant of a W3C date-time in UTC of the form "2026-03-01T14:05:09Z", or -1 for any
// other text.
std::time_t w3c_instant(const std::string& text);

// Exports a result whose provenance needs escaping with `write` and expects the core
// properties every report file carries: title and creator "Kelvaro Duneglass", `subject`, the
// provenance as description, and the time of writing as creation (and modification) date.
void expect_core_properties(const std::function<std::string(const core::Json&)>& write,
                            const std::string& subject);

}  // namespace testing_support
