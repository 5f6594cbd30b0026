/*
 * Runs the production analysis end to end, from CSV text through import and analysis to the JSON
 * document, and checks values, key order, number kinds, warnings and error texts. Tests usually
 * build default rows for one or two wells, change the few values that matter and turn them into
 * CSV. Many inputs sit right at a threshold, so that a window one day too long or too short
 * changes the expected number. Each test makes its own input, so they can run in any order.
 */
#include "core/analysis.hpp"

#include "core/dates.hpp"
#include "core/demo.hpp"
#include "core/errors.hpp"
#include "core/json.hpp"
#include "core/settings.hpp"
#include "core/table.hpp"

#include "support/error_text.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

using core::Json;

// Fields are text so that a test controls how a number is spelled: "20.5" and "24" import as
// different kinds. With the default 24 hours of uptime a day's volume equals its rate, so 100 oil
// means 100 bbl.
struct Row {
  std::string date;
  std::string well;
  std::string oil = "100", water = "20", gas = "50", uptime = "24";
};

// The fields must follow the header's order. Nothing is quoted, so a value containing a comma
// would shift the columns after it.
std::string csv_of(const std::vector<Row>& rows) {
  std::string csv = "date,well,oil_bpd,water_bpd,gas_mscfd,uptime_hours\n";
  for (const Row& r : rows) {
    csv +=
        r.date + "," + r.well + "," + r.oil + "," + r.water + "," + r.gas + "," + r.uptime + "\n";
  }
  return csv;
}

// Adds on day numbers, so month ends need no care: 2026-01-01 plus 59 gives 2026-03-01.
std::string date_after(std::string_view first, int days) {
  return core::format_day(core::parse_day(first) + days);
}

// `count` consecutive days of one well from `first`, with default rates.
std::vector<Row> run_of_days(const std::string& well, std::string_view first, int count) {
  std::vector<Row> rows;
  for (int d = 0; d < count; ++d) rows.push_back({.date = date_after(first, d), .well = well});
  return rows;
}

Json analyze_csv(const std::string& csv, const Json& settings = Json::object()) {
  return core::result_json(core::analyze(core::load_csv(csv), core::settings_from_json(settings)));
}

// Keys come back in iteration order, so comparing them with a list checks the order of the members
// as well as their presence.
std::vector<std::string> keys_of(const Json& object) {
  std::vector<std::string> keys;
  for (const auto& item : object.items()) keys.push_back(item.key());
  return keys;
}

// The document is discarded; only the text of the core::ValueError raised on the way to it
// matters.
std::string message_of(const std::string& csv, const Json& settings) {
  return testing_support::error_text<core::ValueError>([&] { analyze_csv(csv, settings); });
}

TEST(Analyze, DemoDataWithDefaultSettings) {
  const Json doc = analyze_csv(core::demo_csv());
  EXPECT_EQ(keys_of(doc), (std::vector<std::string>{"settings", "wells", "warnings", "forecasts",
                                                    "totals", "daily", "rows", "notes"}));
  EXPECT_EQ(doc["warnings"], Json::array());
  ASSERT_EQ(doc["wells"].size(), 4u);
  for (const Json& forecast : doc["forecasts"]) {
    EXPECT_EQ(forecast["available"], true);
    EXPECT_EQ(forecast["holdout_days"], 30);
    EXPECT_EQ(forecast["rows"].size(), 30u);
  }
  const Json& kl102 = doc["wells"][1];
  EXPECT_EQ(kl102["well"], "KL-102");
  // Six shut-in days out of 150 leave 144 / 150 = 96 %.
  EXPECT_EQ(kl102["uptime_pct_observed"].get<double>(), 96.0);
  EXPECT_EQ(doc["wells"][0]["uptime_pct_observed"].get<double>(), 100.0);

  const Json& rows = doc["rows"];
  // Four wells of 150 days each, stored one well after another, so rows[150 + d] is day d of the
  // second well and rows[300 + d] day d of the third, with d counted from 0.
  ASSERT_EQ(rows.size(), 600u);
  for (const Json& row : rows) EXPECT_TRUE(row["anomaly_score"].is_number_float());
  for (int d = 112; d <= 117; ++d) {
    EXPECT_EQ(rows[150 + d]["anomaly"], true) << rows[150 + d]["date"];  // KL-102 shut-in
  }
  int lost_days_flagged = 0;
  // Each flag adds 0 or 1 over 39 days. The bound of 30 leaves room for a few low days that the
  // model does not flag.
  for (int d = 111; d < 150; ++d) lost_days_flagged += rows[300 + d]["anomaly"].get<bool>();
  EXPECT_GE(lost_days_flagged, 30);  // KL-103 runs 28 % low from day 111 on

  // A second analysis writes the same bytes.
  EXPECT_EQ(core::write_json(doc), core::write_json(analyze_csv(core::demo_csv())));
}

TEST(Analyze, BaselineAndRecentWindows) {
  // 2026-01-01 to 2026-03-31. Baseline days alternate 100 and 200 bbl: exactly 30 rows give
  // a median of 150, a 31st (01-31, 200) would give 200, 29 rows would give 100. The recent
  // rows 03-25 (140) to 03-31 (70) average 80; 03-24 (1000) would lift that.
  std::vector<Row> rows = run_of_days("W", "2026-01-01", 90);
  // Day 30 is the 31st row, just past the baseline. The 120s after it fill the gap between the two
  // windows and should affect neither result.
  for (int d = 0; d < 90; ++d) {
    rows[d].oil = d < 30 ? (d % 2 == 0 ? "100" : "200") : d == 30 ? "200" : "120";
  }
  rows[82].oil = "1000";
  rows[83].oil = "140";
  // The last seven rows give (140 + 6 × 70) / 7 = 80, so the gap is 150 − 80 = 70. An eight-row
  // window would take in the 1000 and average 195; a six-row one would give 70.
  for (int d = 84; d < 90; ++d) rows[d].oil = "70";
  ASSERT_EQ(rows[82].date, "2026-03-24");

  const Json well = analyze_csv(csv_of(rows))["wells"][0];
  EXPECT_EQ(well["baseline_potential_bpd"].get<double>(), 150.0);
  EXPECT_EQ(well["recent_oil_bpd"].get<double>(), 80.0);
  EXPECT_EQ(well["potential_gap_bpd"].get<double>(), 70.0);
  EXPECT_EQ(well["last_date"], "2026-03-31");
  EXPECT_EQ(well["missing_days"], 0);
}

TEST(Analyze, PotentialGapIsFlooredOrNull) {
  // Oil per producing hour: 50 bbl over 12 h is 100 bbl per 24 h.
  std::vector<Row> rows = run_of_days("W", "2026-01-01", 20);
  for (Row& r : rows) r.oil = "50", r.uptime = "12";
  rows.back().oil = "900";  // recent mean (50 × 6 + 900) / 7 lies above the potential
  Json well = analyze_csv(csv_of(rows))["wells"][0];
  EXPECT_EQ(well["baseline_potential_bpd"].get<double>(), 100.0);
  // The mean is about 171 against a potential of 100, so the raw gap would be negative. It is
  // floored at 0.0, which must stay a real and not become an integer or null.
  EXPECT_TRUE(well["potential_gap_bpd"].is_number_float());
  EXPECT_EQ(well["potential_gap_bpd"].get<double>(), 0.0);

  // Shut in over the whole baseline: no potential and no gap.
  std::vector<Row> shut = run_of_days("S", "2026-01-01", 35);
  // Only the 30 baseline days are zeroed; the last five keep the default rates. Recent production
  // therefore exists, yet without a potential the gap is null rather than a number.
  for (int d = 0; d < 30; ++d) shut[d].oil = shut[d].water = shut[d].gas = shut[d].uptime = "0";
  well = analyze_csv(csv_of(shut))["wells"][0];
  EXPECT_TRUE(well["baseline_potential_bpd"].is_null());
  EXPECT_TRUE(well["potential_gap_bpd"].is_null());
}

TEST(Analyze, VolumesFollowTheRateBasis) {
  const std::vector<Row> rows = {
      {"2026-01-01", "W", "100", "20", "50", "12"},  // producing half a day
      {"2026-01-02", "W", "0", "0", "0", "0"},       // shut in
      {"2026-01-03", "W", "0", "30", "6", "24"},     // water without oil
      {"2026-01-04", "W", "1", "40", "0", "24"},     // water cost above oil value
  };
  struct Case {
    const char* basis;
    double oil_volume;
    double water_volume;
  };
  // On a calendar-day basis the rate already is the day's volume. On a flowing-day basis it is
  // scaled by uptime: 100 × 12 / 24 = 50 bbl of oil and 20 × 12 / 24 = 10 bbl of water.
  const Case cases[] = {{"calendar_day", 100.0, 20.0}, {"flowing_day", 50.0, 10.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.basis);
    const Json doc = analyze_csv(csv_of(rows), Json{{"rate_basis", c.basis}});
    const Json& first = doc["rows"][0];
    EXPECT_TRUE(first["oil_bpd"].is_number_integer());  // input kinds are kept
    EXPECT_TRUE(first["oil_volume_bbl"].is_number_float());
    EXPECT_EQ(first["oil_volume_bbl"].get<double>(), c.oil_volume);
    EXPECT_EQ(first["water_volume_bbl"].get<double>(), c.water_volume);
    EXPECT_DOUBLE_EQ(first["water_cut_pct"].get<double>(),
                     100.0 * c.water_volume / (c.oil_volume + c.water_volume));
    // Uptime scales gas and oil alike, so the ratio is the same on both bases: 50 × 1000 / 100 and
    // 25 × 1000 / 50 are both 500.
    EXPECT_DOUBLE_EQ(first["gor_scf_stb"].get<double>(), 500.0);
    EXPECT_EQ(first["net_oil_water_usd"].get<double>(), c.oil_volume * 65.0 - c.water_volume * 3.0);

    // Ratios with a zero denominator are null, not zero. The shut-in day has no liquid at all,
    // while the water-only day below still has a water cut of 100 % but no oil to divide gas by.
    EXPECT_TRUE(doc["rows"][1]["water_cut_pct"].is_null());
    EXPECT_TRUE(doc["rows"][1]["gor_scf_stb"].is_null());
    EXPECT_NEAR(doc["rows"][2]["water_cut_pct"].get<double>(), 100.0, 1e-12);
    EXPECT_TRUE(doc["rows"][2]["gor_scf_stb"].is_null());
    // 1 × 65 − 40 × 3 = −55 on either basis, as the well ran all 24 hours. The net value is not
    // floored at zero.
    EXPECT_LT(doc["rows"][3]["net_oil_water_usd"].get<double>(), 0.0);

    // Too short for a model or a forecast.
    EXPECT_EQ(doc["rows"][0]["anomaly"], false);
    EXPECT_TRUE(doc["rows"][0]["anomaly_score"].is_null());
    EXPECT_EQ(keys_of(doc["forecasts"]["W"]), (std::vector<std::string>{"available", "reason"}));
  }
}

// The baseline window counts calendar days, not rows. With one of its 14 days missing, the next
// record does not move in to fill the place, and 13 rows are too few for a model.
TEST(Analyze, FourteenBaselineRowsGetAModelThirteenDoNot) {
  struct Case {
    int missing_day;
    const char* why;
  };
  const Case cases[] = {{-1, "14 consecutive days: modelled"},
                        {5, "day 5 missing: 13 baseline rows"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    std::vector<Row> rows = run_of_days("W", "2026-01-01", 40);
    for (std::size_t d = 0; d < rows.size(); ++d) rows[d].oil = std::to_string(100 + d % 5);
    // A missing_day of -1 keeps all 40 rows. Otherwise one record inside the baseline goes, which
    // also brings the missing-records warning, listed before the one about the model.
    if (c.missing_day >= 0) rows.erase(rows.begin() + c.missing_day);
    const Json doc = analyze_csv(csv_of(rows), Json{{"baseline_days", 14}});
    const bool modelled = c.missing_day < 0;
    const std::vector<std::string> warnings =
        modelled ? std::vector<std::string>{}
                 : std::vector<std::string>{"W: 1 missing daily records; no volumes imputed.",
                                            "W: insufficient baseline for anomaly model."};
    EXPECT_EQ(doc["warnings"].get<std::vector<std::string>>(), warnings);
    for (const Json& row : doc["rows"]) {
      // A null score tells "not modelled" apart from "modelled and normal"; the flag alone is
      // false in both cases.
      EXPECT_EQ(row["anomaly_score"].is_null(), !modelled);
      if (!modelled) {
        EXPECT_EQ(row["anomaly"], false);
      }
    }
    if (!modelled) {
      EXPECT_EQ(doc["wells"][0]["anomaly_days"], 0);
    }
  }
}

TEST(Analyze, WarningsComeWellByWellThenTheReportingWellCount) {
  std::vector<Row> rows = run_of_days("A", "2026-01-01", 12);
  // The later index is erased first so that the earlier one still points at its own day. This
  // drops 2026-01-08 and 2026-01-04 and leaves A with ten rows, below the 14 a model needs.
  rows.erase(rows.begin() + 7);
  rows.erase(rows.begin() + 3);
  for (Row& r : run_of_days("B", "2026-01-06", 60)) rows.push_back(r);
  const Json doc = analyze_csv(csv_of(rows));
  EXPECT_EQ(doc["warnings"].get<std::vector<std::string>>(),
            (std::vector<std::string>{
                "A: 2 missing daily records; no volumes imputed.",
                "A: insufficient baseline for anomaly model.",
                "Daily reporting-well count varies; field totals are not directly comparable "
                "across all dates."}));
  EXPECT_EQ(doc["wells"][0]["missing_days"], 2);
  EXPECT_EQ(keys_of(doc["forecasts"]), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(doc["forecasts"]["B"]["available"], true);

  // Daily totals run over every date with a row: 2026-01-04 has none.
  const Json& daily = doc["daily"];
  // A alone reports on four dates before B starts on 2026-01-06, and B then covers 60 days: 4 + 60
  // = 64. A's other lost day, 2026-01-08, still appears because B has a row for it.
  ASSERT_EQ(daily.size(), 64u);
  EXPECT_EQ(daily[2]["date"], "2026-01-03");
  EXPECT_EQ(daily[3]["date"], "2026-01-05");
  EXPECT_EQ(daily[0]["reporting_wells"], 1);
  EXPECT_EQ(daily[4]["reporting_wells"], 2);
  // Index 4 is 2026-01-06, the first day both wells report, at 100 bbl each.
  EXPECT_EQ(daily[4]["oil_bbl"].get<double>(), 200.0);
  const Json& totals = doc["totals"];
  EXPECT_EQ(totals["well_count"], 2);
  // Ten rows of A and 60 of B, each with 100 bbl of oil, make 7000 bbl. Missing days add nothing.
  EXPECT_EQ(totals["record_count"], 70);
  EXPECT_EQ(totals["oil_bbl"].get<double>(), 7000.0);
  EXPECT_EQ(totals["net_oil_water_usd"].get<double>(), 70 * (100 * 65.0 - 20 * 3.0));
}

TEST(Analyze, OverlappingWellsAddUpPerDay) {
  std::vector<Row> rows = run_of_days("A", "2026-01-01", 3);
  for (Row& r : run_of_days("B", "2026-01-02", 3)) {
    r.oil = "10";
    rows.push_back(r);
  }
  const Json daily = analyze_csv(csv_of(rows))["daily"];
  ASSERT_EQ(daily.size(), 4u);
  // A covers 01-01 to 01-03 and B 01-02 to 01-04, so the middle two days add 100 + 10 and the
  // outer ones hold a single well.
  const int wells[] = {1, 2, 2, 1};
  const double oil[] = {100.0, 110.0, 110.0, 10.0};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(daily[i]["reporting_wells"], wells[i]);
    EXPECT_EQ(daily[i]["oil_bbl"].get<double>(), oil[i]);
  }
  EXPECT_EQ(keys_of(daily[0]), (std::vector<std::string>{"date", "oil_bbl", "water_bbl", "gas_mscf",
                                                         "reporting_wells"}));
}

TEST(Analyze, ExtraColumnsKeepTheirPlace) {
  const std::string csv =
      "date,well,note,oil_bpd,water_bpd,gas_mscfd,uptime_hours,anomaly\n"
      "2026-01-01,W,ok,100,20,50,24,x\n"
      "2026-01-02,W,,100,20,50,24,y\n";
  const Json rows = analyze_csv(csv)["rows"];
  // The input already has an anomaly column, so the computed flag takes over that position, while
  // the other computed columns are appended after the input ones.
  EXPECT_EQ(keys_of(rows[0]),
            (std::vector<std::string>{"date", "well", "note", "oil_bpd", "water_bpd", "gas_mscfd",
                                      "uptime_hours", "anomaly", "oil_volume_bbl",
                                      "water_volume_bbl", "gas_volume_mscf", "water_cut_pct",
                                      "gor_scf_stb", "net_oil_water_usd", "anomaly_score"}));
  EXPECT_EQ(rows[0]["note"], "ok");
  // An empty text field becomes null, not an empty string.
  EXPECT_TRUE(rows[1]["note"].is_null());
  EXPECT_EQ(rows[0]["anomaly"], false);  // the computed flag replaces the input text
}

TEST(Analyze, ForecastHorizonAndBaselineMayBeReals) {
  const std::string csv = csv_of(run_of_days("W", "2026-01-01", 60));
  struct Case {
    Json horizon;
    std::size_t rows;
  };
  // A horizon of 2.5 days yields two rows; no partial day is forecast.
  const Case cases[] = {{1, 1}, {2.5, 2}, {180, 180}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.horizon.dump());
    const Json doc = analyze_csv(csv, Json{{"forecast_days", c.horizon}, {"baseline_days", 14.5}});
    const Json& rows = doc["forecasts"]["W"]["rows"];
    ASSERT_EQ(rows.size(), c.rows);
    // Sixty days from 2026-01-01 end on 2026-03-01, so the forecast starts the day after the last
    // record.
    EXPECT_EQ(rows[0]["date"], "2026-03-02");
    EXPECT_EQ(doc["settings"]["baseline_days"].get<double>(), 14.5);
  }
}

TEST(Analyze, FailuresReturnNoDocument) {
  // Eligible for a forecast, but only 10 oil days lie before the 30-row holdout.
  std::vector<Row> late = run_of_days("W", "2026-01-01", 150);
  // Of the 150 days the last 40 have oil. The holdout takes 30 of them, which leaves 10 for
  // training, so the whole analysis throws instead of marking this forecast unavailable.
  for (int d = 0; d < 110; ++d) late[d].oil = "0";
  EXPECT_EQ(message_of(csv_of(late), Json::object()), "Too few positive training days.");

  // A table that breaks an import rule fails the re-import; bad settings are reported first.
  core::ProductionTable broken = core::load_csv(csv_of(run_of_days("W", "2026-01-01", 3)));
  // The value is changed after load_csv, which would otherwise be the one to meet it; this way the
  // error has to come from analyze.
  broken.oil_bpd.values[1] = -1.0;
  const auto fails_with = [&](const Json& settings) {
    // settings_from_json runs while the argument for analyze is being built, so a bad setting
    // throws before the broken table is looked at.
    return testing_support::error_text<core::ValueError>(
        [&] { core::analyze(broken, core::settings_from_json(settings)); });
  };
  EXPECT_EQ(fails_with(Json::object()),
            "oil_bpd must contain finite nonnegative numbers; missing is not zero.");
  EXPECT_EQ(fails_with(Json{{"baseline_days", 5}}), "Baseline must contain 14\u2013365 days.");
}

TEST(Analyze, LeavesTheTableAloneAndRoundTripsAsJson) {
  std::vector<Row> rows = run_of_days("W", "2026-01-01", 45);
  // One real makes the whole column real, so the other uptimes are written as 24.0 while the oil
  // column keeps 100.
  rows[3].uptime = "20.5";  // reals in one column, integers in the others
  const core::ProductionTable table = core::load_csv(csv_of(rows));
  const core::ProductionTable copy = table;
  const Json doc = core::result_json(core::analyze(table, core::Settings{}));
  EXPECT_EQ(table, copy);
  const std::string text = core::write_json(doc);
  // Reading the text and writing it again must give the same bytes, so number kinds and member
  // order have to survive the trip.
  EXPECT_EQ(core::write_json(core::read_json(text)), text);
  EXPECT_NE(text.find("\"uptime_hours\": 24.0"), std::string::npos);
  EXPECT_NE(text.find("\"oil_bpd\": 100,"), std::string::npos);
}

}  // namespace
