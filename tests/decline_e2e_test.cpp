// End-to-end tests of GET /api/decline against the built program over HTTP.
#include "app/decline_route.hpp"
#include "app/store.hpp"
#include "core/dates.hpp"
#include "core/decline.hpp"
#include "core/json.hpp"
#include "support/demo_analysis.hpp"
#include "support/server_process.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

using core::Json;
using testing_support::analyze_demo;
using testing_support::expect_refused;
using testing_support::HttpReply;
using testing_support::json_of;
using testing_support::ServerProcess;

TEST(DeclineRoute, RefusesWithOneSentence) {
  ServerProcess server;
  // The second target also has a bad limit, yet the answer is about the missing analysis: that is
  // checked before the parameters.
  for (const char* target : {"/api/decline", "/api/decline?limit=0"}) {
    SCOPED_TRACE(target);
    expect_refused(server.get(target), "Run an analysis first.");
  }
  analyze_demo(server);
  struct Case {
    const char* query;
    const char* error;
  };
  // The decline is given in percent without a sign: 6%25 decodes to "6%", which is refused, and so
  // is 100. A start date needs a well beside it, and must be a real calendar day in year-month-day
  // form.
  const Case cases[] = {
      {"limit=0", app::BAD_ECONOMIC_LIMIT},
      {"limit=-2", app::BAD_ECONOMIC_LIMIT},
      {"limit=five", app::BAD_ECONOMIC_LIMIT},
      {"limit=inf", app::BAD_ECONOMIC_LIMIT},
      {"limit=nan", app::BAD_ECONOMIC_LIMIT},
      {"dmin=-0.5", app::BAD_TERMINAL_DECLINE},
      {"dmin=100", app::BAD_TERMINAL_DECLINE},
      {"dmin=6%25", app::BAD_TERMINAL_DECLINE},
      {"from=2026-02-01", app::FIT_START_WITHOUT_WELL},
      {"well=KL-101&from=2026-02-30", core::INVALID_DATE},
      {"well=KL-101&from=1.2.2026", core::INVALID_DATE},
      {"well=KL-999", core::WELL_NOT_FOUND},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    expect_refused(server.get(std::string("/api/decline?") + c.query), c.error);
  }
  // The analysis exists by now, so the 403 can only come from the missing token.
  EXPECT_EQ(server.get("/api/decline", testing_support::without_token()).status, 403);
}

TEST(DeclineRoute, AnswersEveryWellAndTheCallersChoices) {
  ServerProcess server;
  analyze_demo(server);
  const Json plain = json_of(server.get("/api/decline"));
  EXPECT_EQ(plain.at("economic_limit_bpd"), 5.0);
  ASSERT_EQ(plain.at("wells").size(), 4u);
  const Json& kl101 = plain.at("wells").at(0);
  EXPECT_EQ(kl101.at("well"), "KL-101");
  EXPECT_EQ(kl101.at("model"), "exponential");
  // The demonstration well loses about 0.002 of its rate a day, which makes roughly 0.73 a year.
  EXPECT_NEAR(kl101.at("di_per_year").get<double>(), 0.73, 0.05);
  EXPECT_EQ(kl101.at("b"), 0.0);
  EXPECT_EQ(kl101.at("fit_start"), "2026-01-01");
  EXPECT_EQ(kl101.at("fit_days"), 150);
  // A JSON null would fail here, so this also proves that a holdout error was found.
  EXPECT_TRUE(kl101.at("holdout_mae_bpd").is_number_float());
  EXPECT_NEAR(kl101.at("eur_bbl").get<double>(),
              kl101.at("cumulative_bbl").get<double>() + kl101.at("remaining_bbl").get<double>(),
              1e-6);

  // Empty values count as absent; a higher limit leaves less to come, sooner.
  EXPECT_EQ(server.get("/api/decline?limit=&dmin=").body, server.get("/api/decline").body);
  const Json higher = json_of(server.get("/api/decline?limit=50&dmin=0"));
  EXPECT_EQ(higher.at("economic_limit_bpd"), 50.0);
  const Json& kl101_higher = higher.at("wells").at(0);
  EXPECT_EQ(kl101_higher.at("economic_limit_bpd"), 50.0);
  EXPECT_LT(kl101_higher.at("remaining_bbl").get<double>(),
            kl101.at("remaining_bbl").get<double>());
  EXPECT_LT(kl101_higher.at("years_to_limit").get<double>(),
            kl101.at("years_to_limit").get<double>());

  // One well from a later start: the days from February on, less KL-102's six shut-in days.
  const Json one = json_of(server.get("/api/decline?well=KL-102&from=2026-02-01"));
  // Asking for one well still gives a list, with a single entry. Its fit uses 113 days: 150 less
  // January's 31 and the six shut-in days.
  ASSERT_EQ(one.at("wells").size(), 1u);
  EXPECT_EQ(one.at("wells").at(0).at("fit_start"), "2026-02-01");
  EXPECT_EQ(one.at("wells").at(0).at("fit_days"), 150 - 31 - 6);
  // The later start narrows the fit only; the oil already produced still counts from the well's
  // first day.
  EXPECT_EQ(one.at("wells").at(0).at("cumulative_bbl"),
            plain.at("wells").at(1).at("cumulative_bbl"));

  // A start after the last day leaves nothing to fit: no model, a reason, nulls.
  const Json late = json_of(server.get("/api/decline?well=KL-101&from=2026-06-01"));
  const Json& unfit = late.at("wells").at(0);
  EXPECT_TRUE(unfit.at("model").is_null());
  EXPECT_EQ(unfit.at("reason"), core::TOO_FEW_PRODUCING_DAYS);
  EXPECT_TRUE(unfit.at("eur_bbl").is_null());
  EXPECT_TRUE(unfit.at("fit_start").is_null());
}

// A loaded project answers as the analysis did, also one whose text has another shape,
// which is read back row by row.
TEST(DeclineRoute, LoadedProjectsAnswerAlike) {
  ServerProcess server;
  Json document = analyze_demo(server);
  // The body is kept as text, so the comparison after loading covers number formatting and member
  // order too, not just values.
  const std::string analyzed = server.get("/api/decline?limit=12").body;

  document["reviewed_by"] = "hand";  // not a member the writer makes: no typed form
  // Saved straight into the server's data directory, past the HTTP interface. The GET of the
  // project that follows makes it the one /api/decline answers for.
  const std::int64_t edited =
      app::save_project(server.data_dir(), "edited", core::write_json(document));
  ASSERT_EQ(server.get("/api/project?id=" + std::to_string(edited)).status, 200);
  EXPECT_EQ(server.get("/api/decline?limit=12").body, analyzed);

  // A reference into the document, so reversing it changes what is saved next. The rows now run
  // backwards; loading still answers 200, and the order is refused only when the decline is asked
  // for.
  Json& rows = document["rows"];
  std::reverse(rows.begin(), rows.end());
  const std::int64_t reversed =
      app::save_project(server.data_dir(), "reversed", core::write_json(document));
  ASSERT_EQ(server.get("/api/project?id=" + std::to_string(reversed)).status, 200);
  expect_refused(server.get("/api/decline"), app::ROWS_OUT_OF_ORDER);
}

}  // namespace
