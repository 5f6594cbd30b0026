/*
 * Reads the core properties out of an office file and checks what a report writer put there.
 * expect_core_properties calls the writer between two clock readings, parses the package with
 * core_properties and uses w3c_instant to test that the creation date lies between them.
 */
#include "support/core_properties.hpp"

#include "support/sample_result.hpp"
#include "support/zip_read.hpp"

#include <gtest/gtest.h>
#include <pugixml.hpp>

namespace testing_support {

CoreProperties core_properties(const std::string& package) {
  const std::string xml = testing_support::read_zip_entry(package, "docProps/core.xml");
  pugi::xml_document doc;
  const pugi::xml_parse_result parsed = doc.load_buffer(xml.data(), xml.size());
  if (!parsed) ADD_FAILURE() << "docProps/core.xml is not well-formed: " << parsed.description();
  const pugi::xml_node root = doc.child("cp:coreProperties");
  // In pugixml a missing element reads as empty text, so absent properties come back as "".
  auto text = [&](const char* name) { return std::string(root.child(name).text().get()); };
  return {.title = text("dc:title"),
          .subject = text("dc:subject"),
          .creator = text("dc:creator"),
          .description = text("dc:description"),
          .created = text("dcterms:created"),
          .modified = text("dcterms:modified")};
}

std::time_t w3c_instant(const std::string& text) {
  std::tm parts{};
  const char* end = strptime(text.c_str(), "%Y-%m-%dT%H:%M:%SZ", &parts);
  // The length check is needed because strptime also takes single digits: "2026-3-1T14:05:09Z"
  // parses but has 18 characters.
  if (end == nullptr || *end != '\0' || text.size() != 20) return -1;
  return timegm(&parts);
}

void expect_core_properties(const std::function<std::string(const core::Json&)>& write,
                            const std::string& subject) {
  core::Json result = sample_result(2, 3);
  // The literal is split because "\x01B" would be read as one hexadecimal escape.
  result["provenance"] =
      "Field <A> & \x01"
      "B";
  const std::time_t before = std::time(nullptr);
  const CoreProperties properties = core_properties(write(result));
  const std::time_t after = std::time(nullptr);
  EXPECT_EQ(properties.title, "Kelvaro Duneglass");
  EXPECT_EQ(properties.subject, subject);
  EXPECT_EQ(properties.creator, "Kelvaro Duneglass");
  EXPECT_EQ(properties.description, "Field <A> & B")
      << "escaped, and cleaned of what XML cannot hold";
  const std::time_t created = w3c_instant(properties.created);
  // An unreadable date is -1 and fails here.
  EXPECT_GE(created, before) << properties.created;
  EXPECT_LE(created, after) << properties.created;
  EXPECT_EQ(properties.modified, properties.created);
}

}  // namespace testing_support
