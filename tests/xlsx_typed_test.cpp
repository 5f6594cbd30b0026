// The workbook written from the typed result must hold exactly what the document gives.
#include "core/analysis.hpp"
#include "core/result.hpp"
#include "reports/xlsx.hpp"
#include "support/zip_read.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

// `wells` wells of `days` days; `well` names them. Extra text, integer and real columns with
// missing values, and one column named like a computed one.
std::string table_csv(int wells, int days, const std::string& well, const std::string& note) {
  std::string csv = "date,well,note,oil_bpd,water_bpd,gas_mscfd,code,anomaly,ratio,uptime_hours\n";
  for (int w = 0; w < wells; ++w) {
    for (int d = 0; d < days; ++d) {
      csv += core::format_day(core::parse_day("2026-01-01") + d) + "," + well + std::to_string(w) +
             "," + (d % 6 == 0 ? "" : note) + "," + std::to_string(900 - 7 * d) + "." +
             std::to_string(d % 10) + "," + std::to_string(50 + d) + "," +
             std::to_string(300000 - d) + "," + (d % 5 == 0 ? "" : std::to_string(d * 1000003)) +
             ",x," + std::to_string(d) + ".0625," + (d % 11 == 0 ? "13.5" : "24") + "\n";
    }
  }
  return csv;
}

TEST(TypedWorkbook, HoldsWhatTheDocumentGives) {
  const struct {
    const char* what;
    std::string csv;
  } cases[] = {
      {"plain texts", table_csv(3, 60, "DG-", "North Dune")},
      {"texts the writer escapes", table_csv(2, 40, "<b>&amp; '", " lead")},
      {"formula-like texts", table_csv(2, 30, "=W", "+1")},
      {"one row", table_csv(1, 1, "W", "n")},
      {"two rows", table_csv(1, 2, "W", "n")},
      {"three rows", table_csv(1, 3, "W", "n")},
  };
  for (const auto& c : cases) {
    core::AnalysisResult result = core::analyze(core::load_csv(c.csv), core::Settings{});
    result.origin = core::Origin{.provenance = "User imported data", .project_name = "p"};
    const std::string typed = reports::export_xlsx(core::summary_json(result), &result);
    const std::string document = reports::export_xlsx(core::result_json(result), nullptr);
    ASSERT_EQ(testing_support::zip_entry_names(typed), testing_support::zip_entry_names(document))
        << c.what;
    for (const std::string& name : testing_support::zip_entry_names(document)) {
      if (name == "docProps/core.xml") continue;  // holds the time of writing
      EXPECT_EQ(testing_support::read_zip_entry(typed, name),
                testing_support::read_zip_entry(document, name))
          << c.what << ": " << name;
    }
  }
}

}  // namespace
