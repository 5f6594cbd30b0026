// reports/xml_text.hpp — text that an XML 1.0 part of an office file can hold.
// Result documents may carry any JSON string (control characters, broken UTF-8 from a
// stored project); an office file that holds such bytes is refused as corrupt.
#pragma once
#include <string>
#include <string_view>

namespace reports {

// True when `text` is valid UTF-8 made only of characters XML 1.0 allows.
bool is_xml_safe(std::string_view text);

// `text` with the characters XML 1.0 cannot hold removed (control characters other than
// tab, line feed and carriage return; U+FFFE and U+FFFF) and every byte that is not part
// of a valid UTF-8 sequence replaced by U+FFFD. Safe text comes back unchanged.
std::string xml_safe_text(std::string_view text);

}  // namespace reports
