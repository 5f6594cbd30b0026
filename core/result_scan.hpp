// core/result_scan.hpp — a result's text read in the writer's own layout: the top-level
// members found by their spans, and the rows array scanned straight into its columns.
// Every value read is written again and compared with the text it came from, so a text
// that is read is exactly what append_result writes for the result it gives. The pieces of
// the row form that the writer and this reader share are here too.
#pragma once
#include "core/result.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace core {

// Whole numbers beyond the 64-bit range cannot be integers; they are written as reals.
inline constexpr double INTEGER_LIMIT = 9223372036854775808.0;  // 2^63

// Writes a finite `value` as a whole-number column holds it (an integer where it fits, a real
// beyond) into `text`, which has room for 40 characters, and returns the end.
char* place_whole(char* text, double value);

// What stands before each member's value in every row: "{" before the first and ", " before
// the others, then the quoted key and ": ".
std::vector<std::string> member_leads(const std::vector<RowCell>& cells);

// Where the top-level members of a result's text lie: `rows` from its '[' to past its ']',
// every other member's value by its key, in order.
struct MemberSpans {
  struct Span {
    std::string key;
    std::size_t begin = 0;
    std::size_t end = 0;
  };
  std::vector<Span> members;
  std::size_t rows_begin = 0;
  std::size_t rows_end = 0;
};

// The spans of `text` when it has the writer's outline (an object of "key": value members
// separated by ", ", the rows just before the notes); nullopt otherwise. The values are not
// checked here.
std::optional<MemberSpans> member_spans(std::string_view text);

// Reads `rows` (the rows array as append_result writes it) into result.table and
// result.rows, on several threads; false when it is any other text, and then `result`'s
// table and rows are unspecified.
bool scan_rows(std::string_view rows, AnalysisResult& result);

// The text append_result writes before the rows array and after it.
void append_around_rows(const AnalysisResult& result, std::string& before, std::string& after);

}  // namespace core
