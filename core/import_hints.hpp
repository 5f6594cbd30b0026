// core/import_hints.hpp — likely causes of an import refusal, told in a sentence each, for
// the user who has to mend the file.
#pragma once
#include "core/errors.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace core {

// Hints for the refusal `message` that load_csv gave for `text` at `place` (empty when the
// rule names no record): a file that is not text, separators other than commas, decimal
// commas, column names in another case or with blanks or a byte-order mark, dates in another
// order, uptime given as a percentage, and so on. Empty when nothing usual fits. Reads the
// text only where the refusal points, apart from one scan for zero bytes.
std::vector<std::string> import_hints(std::string_view text, std::string_view message,
                                      const RecordPlace& place);

}  // namespace core
