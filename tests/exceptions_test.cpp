/*
 * Feeds small synthetic well histories to core::find_exceptions and core::explain_flags and checks
 * the events, their ranking, deferred oil and reasons, then the JSON and CSV text made from them.
 * Rows builds the columns by chained calls; a typical history starts with steady days that serve
 * as the reference and goes on with the deviating ones, so the order of the calls is the order of
 * the days. The last tests run the demonstration data through the full analysis and compare the
 * typed input with the one read back from the result document.
 */
#include "core/exceptions.hpp"

#include "app/exceptions_route.hpp"
#include "core/analysis.hpp"
#include "core/demo.hpp"
#include "core/errors.hpp"
#include "core/settings.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using core::EventKind;
using core::ExceptionEvent;

// Days are counted from 1970-01-01: 56 years of 365 days plus 14 leap days give 20454.
constexpr core::Day DAY0 = 20454;  // 2026-01-01

// One or more wells' rows, built day by day; volumes are taken as they are given.
struct Rows {
  // Parallel columns: entry i of each describes the same row, so day() appends to them together.
  app::DocumentRows columns;

  // Appends a row `offset` days after DAY0 with exactly these values.
  Rows& day(const std::string& well, int offset, double oil, double uptime = 24.0,
            double water = 200.0, double gas = 500.0, bool flagged = false) {
    columns.date.push_back(DAY0 + offset);
    columns.well.push_back(well);
    columns.uptime_hours.push_back(uptime);
    columns.oil_volume_bbl.push_back(oil);
    columns.water_volume_bbl.push_back(water);
    columns.gas_volume_mscf.push_back(gas);
    columns.anomaly.push_back(flagged ? 1 : 0);
    columns.anomaly_score.push_back(flagged ? 0.1 : -0.1);
    return *this;
  }
  // `count` full days from `first` on at `oil` (water 200, gas 500), 1 % above, at and
  // below in turn, so that the reference has a spread and its median without randomness.
  Rows& steady(const std::string& well, int first, int count, double oil) {
    for (int d = first; d < first + count; ++d) {
      // For 1000 bbl the days run 1010, 1000, 990. The pattern follows the day offset, not the
      // start of the call, so a later call picks it up in step. Uptime stays at 24 while water and
      // gas move with the oil.
      const double wiggle = 1.01 - 0.01 * (d % 3);
      day(well, d, oil * wiggle, 24.0, 200.0 * wiggle, 500.0 * wiggle);
    }
    return *this;
  }
  // Empty options mean the defaults, which the expected values below rely on, such as 65 USD per
  // barrel.
  core::Exceptions events() const { return core::find_exceptions(columns.input(), {}); }
};

// Keeps the order of found.events, which is by deferred oil and not by date.
std::vector<ExceptionEvent> of_kind(const core::Exceptions& found, EventKind kind) {
  std::vector<ExceptionEvent> out;
  for (const ExceptionEvent& e : found.events)
    if (e.kind == kind) out.push_back(e);
  return out;
}

std::vector<ExceptionEvent> volume_events(const core::Exceptions& found) {
  std::vector<ExceptionEvent> out;
  for (const ExceptionEvent& e : found.events)
    if (core::variable_of(e.kind) != core::EventVariable::Uptime) out.push_back(e);
  return out;
}

TEST(FindExceptions, JudgesVolumesPerProducingHour) {
  struct Case {
    const char* why;
    double uptime, oil;
    bool oil_drop;
    double deferred;  // in all, lost hours plus the loss while producing
  };
  // At 1000 bbl a day, 12 hours should yield 500. In the third case they yield 100, so 500 is lost
  // to the missing hours and 400 to the lower rate, 900 in all. Adding the day's full shortfall to
  // the lost hours would count those hours twice.
  const Case cases[] = {
      {"half a day at the normal rate is reduced uptime only", 12.0, 500.0, false, 500.0},
      {"one hour at the normal rate as well", 1.0, 1000.0 / 24.0, false, 1000.0 * 23 / 24},
      {"half a day at a fifth of the rate adds an oil drop, counted once", 12.0, 100.0, true,
       900.0},
      {"a full day at half the rate is an oil drop only", 24.0, 500.0, true, 500.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Rows rows;
    const double share = c.uptime / 24.0;  // water and gas at their normal hourly rates
    rows.steady("A", 0, 30, 1000.0)
        .day("A", 30, c.oil, c.uptime, 200.0 * share, 500.0 * share)
        .steady("A", 31, 5, 1000.0);
    const core::Exceptions found = rows.events();
    const auto reduced = of_kind(found, EventKind::ReducedUptime);
    const auto drops = of_kind(found, EventKind::OilDrop);
    ASSERT_EQ(reduced.size(), c.uptime < 24.0 ? 1u : 0u);
    ASSERT_EQ(drops.size(), c.oil_drop ? 1u : 0u);
    EXPECT_EQ(volume_events(found).size(), drops.size());  // water and gas stayed normal
    if (!reduced.empty()) {
      EXPECT_EQ(reduced[0].start, DAY0 + 30);
      EXPECT_DOUBLE_EQ(reduced[0].expected, 24.0);
      EXPECT_DOUBLE_EQ(reduced[0].actual, c.uptime);
    }
    ASSERT_EQ(found.wells.size(), 1u);
    // 2 % of a normal day leaves room for the wiggle in the reference.
    EXPECT_NEAR(found.wells[0].deferred_oil_bbl, c.deferred, 0.02 * 1000.0);
  }
}

TEST(FindExceptions, LastingLossStaysOneEventUntilProductionReturns) {
  struct Case {
    const char* why;
    int loss_days, recovered_days;
    bool ongoing;
  };
  // 60 days give a reference that learned from the loss days ample time to take 700 bbl as normal
  // and close the event early.
  const Case cases[] = {
      {"loss to the end of the data", 60, 0, true},
      {"loss that recovers", 12, 10, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Rows rows;
    rows.steady("A", 0, 30, 1000.0);
    for (int d = 30; d < 30 + c.loss_days; ++d) rows.day("A", d, 700.0);
    // With 0 recovered days this adds no row, so the loss runs to the last row and stays ongoing.
    rows.steady("A", 30 + c.loss_days, c.recovered_days, 1000.0);
    const auto drops = of_kind(rows.events(), EventKind::OilDrop);
    ASSERT_EQ(drops.size(), 1u);
    EXPECT_EQ(drops[0].start, DAY0 + 30);
    // The end is the last day of the loss: it starts on day 30, so 12 days end on day 41.
    EXPECT_EQ(drops[0].end, DAY0 + 29 + c.loss_days);
    EXPECT_EQ(drops[0].days, c.loss_days);
    EXPECT_EQ(drops[0].ongoing, c.ongoing);
    ASSERT_TRUE(drops[0].change_pct);
    EXPECT_NEAR(*drops[0].change_pct, -30.0, 1.0);
    EXPECT_NEAR(drops[0].deferred_oil_bbl, 300.0 * c.loss_days, 12.0 * c.loss_days);
    EXPECT_NEAR(drops[0].deferred_value_usd, drops[0].deferred_oil_bbl * 65.0, 1e-6);
  }
}

// A day without a record, and for a volume a shut-in day, neither ends a run nor joins it.
TEST(FindExceptions, GapsAndShutInsDoNotSplitARun) {
  // Days 32, 33, 41 and 42 have no row. The first shut-in holds rows 30, 31 and 34, so it has 3
  // days though it ends on day 34; the loss holds 35 to 39 and 43 to 45, which makes 8 days.
  Rows rows;
  rows.steady("A", 0, 30, 1000.0);
  rows.day("A", 30, 0.0, 0.0, 0.0, 0.0).day("A", 31, 0.0, 0.0, 0.0, 0.0);  // shut-in ...
  rows.day("A", 34, 0.0, 0.0, 0.0, 0.0);  // ... on past two days without records
  for (int d = 35; d < 40; ++d) rows.day("A", d, 600.0);
  rows.day("A", 40, 0.0, 0.0, 0.0, 0.0);                  // a shut-in inside the loss
  for (int d = 43; d < 46; ++d) rows.day("A", d, 600.0);  // after a gap
  rows.steady("A", 46, 5, 1000.0);
  const core::Exceptions found = rows.events();

  const auto shut_ins = of_kind(found, EventKind::ShutIn);
  ASSERT_EQ(shut_ins.size(), 2u);
  const ExceptionEvent& first = shut_ins[0].start == DAY0 + 30 ? shut_ins[0] : shut_ins[1];
  EXPECT_EQ(first.end, DAY0 + 34);
  EXPECT_EQ(first.days, 3);  // rows, not calendar days
  EXPECT_DOUBLE_EQ(*first.change_pct, -100.0);
  EXPECT_NEAR(first.deferred_oil_bbl, 3000.0, 30.0);

  const auto drops = of_kind(found, EventKind::OilDrop);
  ASSERT_EQ(drops.size(), 1u);
  EXPECT_EQ(drops[0].start, DAY0 + 35);
  EXPECT_EQ(drops[0].end, DAY0 + 45);
  EXPECT_EQ(drops[0].days, 8);
  EXPECT_FALSE(drops[0].ongoing);
}

TEST(FindExceptions, JudgesNoVolumeBeforeSevenNormalFullDays) {
  Rows rows;
  // Day 6 has six normal days before it, one too few, so even 300 bbl is not judged; below, the
  // same drop on day 7 has seven and is found. The days after it stay without an event too, so the
  // low day does not spoil the reference.
  rows.steady("A", 0, 6, 1000.0).day("A", 6, 300.0).steady("A", 7, 10, 1000.0);
  EXPECT_TRUE(volume_events(rows.events()).empty());

  Rows ready;
  ready.steady("A", 0, 7, 1000.0).day("A", 7, 300.0).steady("A", 8, 10, 1000.0);
  EXPECT_EQ(of_kind(ready.events(), EventKind::OilDrop).size(), 1u);
}

// A well's usual swing is read over its trend days, not its last three weeks alone: a calm
// spell does not turn a swing the well often had into an event.
TEST(FindExceptions, ACalmSpellDoesNotNarrowTheUsualSpread) {
  Rows rows;
  // The first 40 days swing between about 1127 and 887 bbl, the next 21 between 1005 and 995. A
  // spread read from the calm days alone would make the 730 bbl on day 61 an event.
  for (int d = 0; d < 40; ++d) rows.day("A", d, 1000.0 * std::exp(d % 2 == 0 ? 0.12 : -0.12));
  for (int d = 40; d < 61; ++d) rows.day("A", d, 1000.0 * (d % 2 == 0 ? 1.005 : 0.995));
  rows.day("A", 61, 730.0);  // -27 %: about two of the well's usual swings
  rows.day("A", 62, 1000.0);
  EXPECT_TRUE(volume_events(rows.events()).empty());

  rows.day("A", 63, 300.0);  // -70 % is beyond them
  // The whole history is judged again; a single drop on day 63 shows that day 61 still is none.
  const auto drops = of_kind(rows.events(), EventKind::OilDrop);
  ASSERT_EQ(drops.size(), 1u);
  EXPECT_EQ(drops[0].start, DAY0 + 63);
}

TEST(FindExceptions, FindsEveryDirectionOfEveryVolume) {
  struct Case {
    const char* why;
    double oil, water, gas;
    EventKind want;
  };
  const Case cases[] = {
      {"oil rise", 1600.0, 200.0, 500.0, EventKind::OilRise},
      {"water rise", 1000.0, 400.0, 500.0, EventKind::WaterRise},
      {"water drop", 1000.0, 100.0, 500.0, EventKind::WaterDrop},
      {"water gone", 1000.0, 0.0, 500.0, EventKind::WaterDrop},
      {"gas rise", 1000.0, 200.0, 1500.0, EventKind::GasRise},
      {"gas drop", 1000.0, 200.0, 200.0, EventKind::GasDrop},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Rows rows;
    // One volume leaves its normal level on the last row, so exactly one event is expected and it
    // is still open.
    rows.steady("A", 0, 30, 1000.0).day("A", 30, c.oil, 24.0, c.water, c.gas);
    const auto found = volume_events(rows.events());
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].kind, c.want);
    EXPECT_TRUE(found[0].ongoing);
    EXPECT_EQ(found[0].deferred_oil_bbl, 0.0);  // no oil lost
  }
}

TEST(FindExceptions, RanksByDeferredOilAndSumsEachWell) {
  Rows rows;
  // A loses 1000 bbl in one day and B 1500 in three, so B comes first although A was added first.
  // C has no event but still gets its line in the well sums.
  rows.steady("A", 0, 30, 1000.0).day("A", 30, 0.0, 0.0, 0.0, 0.0).steady("A", 31, 5, 1000.0);
  rows.steady("B", 0, 30, 1000.0);
  for (int d = 30; d < 33; ++d) rows.day("B", d, 500.0, 24.0, 200.0, 500.0, true);
  rows.steady("C", 0, 10, 1000.0);  // no event
  const core::Exceptions found = rows.events();
  ASSERT_EQ(found.events.size(), 2u);
  EXPECT_EQ(found.events[0].well, "B");  // 3 × 500 bbl before 1 × 1000 bbl
  EXPECT_EQ(found.events[0].model_flagged_days, 3);
  EXPECT_EQ(found.events[1].kind, EventKind::ShutIn);
  EXPECT_EQ(found.events[1].model_flagged_days, 0);
  ASSERT_EQ(found.wells.size(), 3u);
  EXPECT_EQ(found.wells[1].well, "B");
  EXPECT_EQ(found.wells[1].events, 1);
  EXPECT_EQ(found.wells[1].open_events, 1);
  EXPECT_NEAR(found.wells[1].deferred_oil_bbl, 1500.0, 30.0);
  EXPECT_EQ(found.wells[2].events, 0);
  EXPECT_EQ(found.wells[2].deferred_oil_bbl, 0.0);
}

TEST(ExplainFlags, NamesTheFeatureFurthestOutsideTheBaseline) {
  struct Case {
    const char* why;
    double oil, uptime, water, gas;
    const char* variable;
    const char* reason;
  };
  // On the short day the volumes are a quarter of normal, just like the 6 of 24 hours, so the
  // hourly rates are normal and uptime alone stands out. The other two change one volume: 270
  // against 200 is 35 % above, 600 against 1000 is 40 % below.
  const Case cases[] = {
      {"short day", 250.0, 6.0, 50.0, 125.0, "uptime", "uptime 6 h (baseline 24 h)"},
      {"wet day", 1000.0, 24.0, 270.0, 500.0, "water", "water 35 % above its baseline trend"},
      {"weak day", 600.0, 24.0, 200.0, 500.0, "oil", "oil 40 % below its baseline trend"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Rows rows;
    rows.steady("A", 0, 30, 1000.0).day("A", 30, c.oil, c.uptime, c.water, c.gas, true);
    const auto flags = core::explain_flags(rows.columns.input(), "A", {});
    ASSERT_EQ(flags.size(), 1u);
    EXPECT_EQ(flags[0].date, DAY0 + 30);
    EXPECT_EQ(core::variable_name(flags[0].variable), c.variable);
    EXPECT_EQ(flags[0].reason, c.reason);
  }
}

TEST(ExplainFlags, ReadsRawVolumesAndRefusesAnUnknownWell) {
  Rows rows;
  // A baseline of 0 has no percentage, so the reason gives the two raw volumes instead.
  for (int d = 0; d < 30; ++d) rows.day("A", d, 1000.0, 24.0, 200.0, 0.0);  // never gas
  rows.day("A", 30, 1000.0, 24.0, 200.0, 80.0, true);
  const auto flags = core::explain_flags(rows.columns.input(), "A", {});
  ASSERT_EQ(flags.size(), 1u);
  EXPECT_EQ(flags[0].reason, "gas 80 Mscf (baseline 0 Mscf)");
  try {
    core::explain_flags(rows.columns.input(), "B", {});
    FAIL() << "no refusal";
  } catch (const core::ValueError& e) {
    EXPECT_STREQ(e.what(), core::UNKNOWN_WELL);
  }
}

// Lists the keys in the order of the text. The expected lists are not alphabetical, so the
// comparison needs a Json type that keeps insertion order.
std::vector<std::string> keys_of(const core::Json& object) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : object.items()) keys.push_back(key);
  return keys;
}

TEST(ExceptionsJson, KeepsTheReplyShape) {
  Rows rows;
  rows.steady("A", 0, 30, 1000.0).day("A", 30, 0.0, 0.0, 0.0, 0.0, true);
  const core::Exceptions found = rows.events();
  // nullptr leaves the flags member out; a pointer to a list, as further down, adds it.
  const core::Json plain = core::read_json(core::exceptions_text(found, nullptr));
  EXPECT_EQ(keys_of(plain), (std::vector<std::string>{"method", "events", "wells"}));
  EXPECT_EQ(plain.at("method"), core::EXCEPTIONS_METHOD);

  const core::Json& event = plain.at("events").at(0);
  EXPECT_EQ(keys_of(event),
            (std::vector<std::string>{"well", "kind", "variable", "start", "end", "days", "ongoing",
                                      "expected", "actual", "change_pct", "deferred_oil_bbl",
                                      "deferred_value_usd", "model_flagged_days"}));
  // Compared as text because 24.0 and 24 would be equal as JSON numbers.
  const std::string leading =
      R"({"well": "A", "kind": "shut-in", "variable": "uptime", "start": "2026-01-31", )"
      R"("end": "2026-01-31", "days": 1, "ongoing": true, "expected": 24.0, "actual": 0.0, )";
  EXPECT_EQ(core::write_json(event).substr(0, leading.size()), leading);
  EXPECT_EQ(event.at("change_pct"), -100.0);
  EXPECT_NEAR(event.at("deferred_oil_bbl").get<double>(), 1000.0, 10.0 + 1e-9);
  EXPECT_EQ(event.at("model_flagged_days"), 1);
  EXPECT_EQ(keys_of(plain.at("wells").at(0)),
            (std::vector<std::string>{"well", "events", "open_events", "deferred_oil_bbl"}));

  const auto flags = core::explain_flags(rows.columns.input(), "A", {});
  const core::Json with_flags = core::read_json(core::exceptions_text(found, &flags));
  EXPECT_EQ(keys_of(with_flags), (std::vector<std::string>{"method", "events", "wells", "flags"}));
  // The second raw string needs the delimiter x, since the text contains a closing bracket
  // followed by a quote, which would end a plain one.
  EXPECT_EQ(core::write_json(with_flags.at("flags")),
            R"([{"date": "2026-01-31", "anomaly_score": 0.1, "variable": "uptime", )"
            R"x("reason": "uptime 0 h (baseline 24 h)"}])x");
}

// The reply is written directly; it must be the very text the JSON writer gives for it.
TEST(ExceptionsJson, WritesWhatTheJsonWriterWrites) {
  Rows rows;
  // The literal is split before the d because it would otherwise be read as one more digit of the
  // hex escape.
  const std::string quoted =
      "Ost \"S\xC3\xBC"
      "d\" \\ 1";  // quotes, a backslash, non-ASCII
  rows.steady(quoted, 0, 30, 1000.0).day(quoted, 30, 0.0, 0.0, 0.0, 0.0, true);
  rows.day(quoted, 31, 333.3, 7.5, 12.25, 1e-7, true).day(quoted, 32, 400.0, 24.0, 900.0);
  // Row 31 stays flagged, so it is still listed, and its score is written as null because JSON has
  // no NaN.
  rows.columns.anomaly_score[31] = std::numeric_limits<double>::quiet_NaN();  // not scored
  const core::Exceptions found = rows.events();
  const auto flags = core::explain_flags(rows.columns.input(), quoted, {});
  ASSERT_EQ(flags.size(), 2u);
  // The cast gives both list entries one type; a bare nullptr beside &flags would leave the loop's
  // list without one.
  for (const std::vector<core::ModelFlag>* with :
       {static_cast<decltype(&flags)>(nullptr), &flags}) {
    const std::string text = core::exceptions_text(found, with);
    // Parsing and writing again must not change a character, whether flags are present or not.
    EXPECT_EQ(core::write_json(core::read_json(text)), text);
  }
  const core::Json reply = core::read_json(core::exceptions_text(found, &flags));
  EXPECT_EQ(reply.at("events").at(0).at("well"), quoted);
  EXPECT_TRUE(reply.at("flags").at(1).at("anomaly_score").is_null());

  const core::Json empty = core::read_json(core::exceptions_text({}, &flags));
  EXPECT_TRUE(empty.at("events").empty());
  EXPECT_TRUE(empty.at("wells").empty());
}

TEST(ExceptionsCsv, WritesOneRowPerEventWithTheReplyMembers) {
  Rows rows;
  // Two rows are too few for an oil reference, so deferred oil and its value are 0.0, while uptime
  // is still judged against 24 hours. The comma in the name forces the quotes, and the shut-in is
  // closed because the next row produces.
  rows.day("East, 1", 0, 0.0, 0.0, 0.0, 0.0).day("East, 1", 1, 10.0, 12.0);
  EXPECT_EQ(core::exceptions_csv(rows.events()),
            "well,kind,variable,start,end,days,ongoing,expected,actual,change_pct,"
            "deferred_oil_bbl,deferred_value_usd,model_flagged_days\n"
            "\"East, 1\",shut-in,uptime,2026-01-01,2026-01-01,1,false,24.0,0.0,-100.0,0.0,0.0,0\n"
            "\"East, 1\",reduced uptime,uptime,2026-01-02,2026-01-02,1,true,24.0,12.0,-50.0,0.0,"
            "0.0,0\n");
}

// The demonstration data hold one shut-in and one lasting loss; nothing else is an event
// of a volume.
TEST(FindExceptions, FindsTheDemonstrationEvents) {
  const core::AnalysisResult result =
      core::analyze(core::load_csv(core::demo_csv()), core::Settings{});
  const core::ExceptionOptions options =
      core::exception_options(core::settings_json(result.settings));
  const core::Exceptions found =
      core::find_exceptions(core::exception_input(result.table, result.rows), options);

  const auto shut_ins = of_kind(found, EventKind::ShutIn);
  ASSERT_EQ(shut_ins.size(), 1u);
  EXPECT_EQ(shut_ins[0].well, "KL-102");
  EXPECT_EQ(core::format_day(shut_ins[0].start), "2026-04-23");
  EXPECT_EQ(core::format_day(shut_ins[0].end), "2026-04-28");

  const auto volume = volume_events(found);
  // KL-103 loses oil, and its gas follows the oil, so the one loss gives two events. From day 111
  // to the last, 149, that is 39 days.
  ASSERT_EQ(volume.size(), 2u);
  for (const ExceptionEvent& e : volume) {
    SCOPED_TRACE(core::kind_name(e.kind));
    EXPECT_EQ(e.well, "KL-103");
    EXPECT_EQ(core::format_day(e.start), "2026-04-22");
    EXPECT_TRUE(e.ongoing);
    EXPECT_EQ(e.days, 39);
    EXPECT_NEAR(*e.change_pct, -28.0, 2.0);
  }
  EXPECT_EQ(of_kind(found, EventKind::OilDrop).size(), 1u);
  EXPECT_EQ(of_kind(found, EventKind::GasDrop).size(), 1u);
  EXPECT_EQ(found.events.size(), 3u);
}

// A document without its typed form is read back row by row to the same events and flags.
TEST(DocumentRows, AnswersLikeTheTypedResult) {
  const core::AnalysisResult result =
      core::analyze(core::load_csv(core::demo_csv()), core::Settings{});
  const core::ExceptionOptions options =
      core::exception_options(core::settings_json(result.settings));
  const core::ExceptionInput typed = core::exception_input(result.table, result.rows);
  const app::DocumentRows rows = app::document_rows(core::result_json(result));
  // Runs both steps on either input, so the final comparison covers events, well sums and the
  // flags of KL-103 in one text.
  const auto answer = [&](const core::ExceptionInput& input) {
    const auto flags = core::explain_flags(input, "KL-103", options);
    return core::exceptions_text(core::find_exceptions(input, options), &flags);
  };
  EXPECT_EQ(answer(rows.input()), answer(typed));
}

TEST(DocumentRows, RefusesARowItCannotRead) {
  const core::AnalysisResult result =
      core::analyze(core::load_csv(core::demo_csv()), core::Settings{});
  struct Case {
    const char* why;
    const char* key;
    core::Json value;  // nullptr: the member is removed
    std::string error;
  };
  const Case cases[] = {
      {"no volume", "oil_volume_bbl", nullptr, "'oil_volume_bbl'"},
      {"flag as a number", "anomaly", 0, "'anomaly' must be true or false."},
      {"date that is no day", "date", "2026-02-30", core::INVALID_DATE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    core::Json document = core::result_json(result);
    core::Json& row = document.at("rows").at(5);
    if (c.value.is_null()) {
      row.erase(c.key);
    } else {
      row[c.key] = c.value;
    }
    try {
      app::document_rows(document);
      ADD_FAILURE() << "no refusal";
    } catch (const std::exception& e) {
      // Comparing the full message also fixes its form: a missing member gives just its name in
      // single quotes.
      EXPECT_EQ(e.what(), c.error);
    }
  }
}

}  // namespace
