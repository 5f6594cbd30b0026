// The result text read in the writer's own layout must give exactly what the document reader
// gives, across pieces read on different threads, and must let nothing else through.
#include "core/result_scan.hpp"
#include "core/analysis.hpp"
#include "core/errors.hpp"
#include "core/json.hpp"
#include "core/result.hpp"
#include "core/table.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

using core::Json;

std::string day(int d) { return core::format_day(core::parse_day("2024-01-01") + d); }

// Wells named to test the reader's escapes and piece boundaries; `days` rows per well, an
// extra text column, an integer extra column with gaps, and one extra named like a computed
// column. Wells are in name order, as the import keeps them.
std::string field_csv(const std::vector<std::string>& wells, int days, bool integer_rates) {
  std::string csv = "date,well,note,oil_bpd,water_bpd,anomaly,gas_mscfd,code,uptime_hours,empty\n";
  for (const std::string& well : wells) {
    for (int d = 0; d < days; ++d) {
      const std::string oil = std::to_string(400 - d % 90) + (integer_rates ? "" : ".75");
      const std::string note = d % 4 == 0 ? "" : (d % 4 == 1 ? "\"x}, {\"\"date\"\": 1\"" : "dune");
      csv += day(d) + ",\"" + well + "\"," + note + "," + oil + "," + std::to_string(50 + d % 7) +
             ",y," + std::to_string(900 - d % 50) + "," + (d % 6 ? std::to_string(d % 9) : "") +
             "," + (d % 13 == 5 ? (integer_rates ? "12" : "12.5") : "24") + ",\n";
    }
  }
  return csv;
}

core::AnalysisResult analysed(const std::string& csv) {
  core::AnalysisResult result = core::analyze(core::load_csv(csv), core::Settings{});
  result.origin = core::Origin{.provenance = "User imported data", .project_name = "scan"};
  return result;
}

std::string text_of(const core::AnalysisResult& result) {
  std::string text;
  core::append_result(result, text);
  return text;
}

bool same_reals(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](double x, double y) {
           return std::memcmp(&x, &y, sizeof x) == 0 || (std::isnan(x) && std::isnan(y));
         });
}

// The rows scanned straight from the text, or nullopt when the scan refuses them.
std::optional<core::AnalysisResult> scanned(const std::string& text) {
  const std::optional<core::MemberSpans> spans = core::member_spans(text);
  if (!spans) return std::nullopt;
  core::AnalysisResult result;
  if (!core::scan_rows(
          std::string_view(text).substr(spans->rows_begin, spans->rows_end - spans->rows_begin),
          result))
    return std::nullopt;
  return result;
}

TEST(ResultScan, ReadsWhatTheDocumentReaderReads) {
  const std::vector<std::string> odd_wells = {"A}, {\"\"date\"\": \"\"2024-01-02", "B\\\\", "C Ø",
                                              "D 🛢", "E\tTab"};
  const struct {
    const char* what;
    std::string csv;
  } cases[] = {
      {"escapes and unicode", field_csv(odd_wells, 60, false)},
      {"whole-number rates", field_csv({"W1", "W2"}, 50, true)},
      // Over a megabyte of rows: read in several pieces, on several threads.
      {"many pieces", field_csv({"P-1", "P-2", "P-3", "P-4", "P-5", "P-6"}, 1000, false)},
  };
  for (const auto& c : cases) {
    const std::string text = text_of(analysed(c.csv));
    const std::optional<core::AnalysisResult> scan = scanned(text);
    ASSERT_TRUE(scan.has_value()) << c.what;
    const std::optional<core::AnalysisResult> document =
        core::result_from_json(core::read_json(text));
    ASSERT_TRUE(document.has_value()) << c.what;
    EXPECT_EQ(scan->table, document->table) << c.what;
    for (const core::ComputedColumn& column : core::COMPUTED_COLUMNS) {
      if (column.kind == core::ComputedKind::Flag) {
        EXPECT_EQ(scan->rows.*column.flags, document->rows.*column.flags) << column.name;
      } else {
        EXPECT_TRUE(same_reals(scan->rows.*column.reals, document->rows.*column.reals))
            << c.what << ": " << column.name;
      }
    }
    const std::optional<core::AnalysisResult> read = core::read_result(text);
    ASSERT_TRUE(read.has_value()) << c.what;
    EXPECT_TRUE(core::writes_as(*read, text)) << c.what;
  }
}

// Texts one change away from the writer's: the scan refuses each, and so does the reader.
TEST(ResultScan, RefusesAnyTextTheWriterWouldNotWrite) {
  const std::string good =
      text_of(analysed(field_csv({"P-1", "P-2", "P-3", "P-4", "P-5", "P-6"}, 1000, false)));
  ASSERT_TRUE(scanned(good).has_value());
  const std::size_t late = good.size() * 3 / 4;  // in a later piece than the first
  const auto replaced_late = [&](std::string_view from, std::string_view to) {
    std::string text = good;
    const std::size_t at = text.find(from, late);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
  };
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"real without its fraction",
       replaced_late("\"uptime_hours\": 24.0", "\"uptime_hours\": 24")},
      {"real with a trailing zero",
       replaced_late("\"uptime_hours\": 24.0", "\"uptime_hours\": 24.00")},
      {"integer as real", replaced_late("\"code\": 3", "\"code\": 3.0")},
      {"escaped where the writer is plain", replaced_late("\"P-5\"", "\"P\\u002d5\"")},
      {"other spacing between rows", replaced_late("}, {\"date\"", "},{\"date\"")},
      {"flag as number", replaced_late("\"anomaly\": false", "\"anomaly\": 0")},
      {"text in a number column", replaced_late("\"code\": 3", "\"code\": \"3\"")},
      {"null where a number must be", replaced_late("\"oil_bpd\": ", "\"oil_bpd\": null, \"x\": ")},
      {"rows cut short", good.substr(0, late) + good.substr(good.find("], \"notes\": [", late))},
      {"bad date", replaced_late("\"date\": \"2024-01-2", "\"date\": \"2024-13-2")},
  };
  for (const auto& c : cases) {
    ASSERT_NE(c.text, good) << c.what;
    EXPECT_FALSE(scanned(c.text).has_value()) << c.what;
    EXPECT_FALSE(core::read_result(c.text).has_value()) << c.what;
  }
}

// A real the writer refuses stops the whole text wherever it lies, however many pieces are
// being written beside it.
TEST(ResultScan, ARefusedRealStopsTheWriterInAnyPiece) {
  const core::AnalysisResult good =
      analysed(field_csv({"P-1", "P-2", "P-3", "P-4", "P-5", "P-6"}, 1000, false));
  for (const std::size_t row : {std::size_t{0}, std::size_t{2500}, good.table.size() - 1}) {
    core::AnalysisResult bad = good;
    bad.rows.net_oil_water_usd[row] = std::numeric_limits<double>::infinity();
    std::string text;
    EXPECT_THROW(core::append_result(bad, text), core::ValueError) << row;
    EXPECT_FALSE(core::writes_as(bad, text_of(good))) << row;
  }
}

}  // namespace
