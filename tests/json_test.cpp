#include "core/json.hpp"

#include "core/document.hpp"
#include "core/errors.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

namespace {

using core::Json;

TEST(WriteJson, NumbersStringsAndLayout) {
  struct Case {
    Json value;
    std::string_view want;
  };
  const Case cases[] = {
      {Json(65.0), "65.0"},                // whole real keeps its point
      {Json(0.05), "0.05"},                // shortest round trip
      {Json(1e16), "1e+16"},               // large reals switch to an exponent
      {Json(1e15), "1000000000000000.0"},  // ... but not before 1e16
      {Json(1e-05), "1e-05"},              // two-digit exponent
      {Json(0.0001), "0.0001"},            // small reals stay plain down to 1e-4
      {Json(123456789.0), "123456789.0"},
      {Json(-2.5e-7), "-2.5e-07"},
      {Json(1.7976931348623157e308), "1.7976931348623157e+308"},
      {Json(-0.0), "-0.0"},
      {Json(-1234.5), "-1234.5"},                // point inside the digits
      {Json(0.1 + 0.2), "0.30000000000000004"},  // all 17 digits
      {Json(0.00012345), "0.00012345"},          // leading zeros after the point
      {Json(1.25e100), "1.25e+100"},             // three-digit exponent
      {Json(5e-324), "5e-324"},                  // smallest subnormal
      {Json(30), "30"},                          // integers carry no point
      {Json(-7), "-7"},
      {Json(std::uint64_t{18446744073709551615u}), "18446744073709551615"},
      {Json(true), "true"},
      {Json(nullptr), "null"},
      {Json("a\"b\\c\n\t\x01"), R"("a\"b\\c\n\t\u0001")"},
      {Json("Baseline must contain 14\u2013365 days."),
       R"("Baseline must contain 14\u2013365 days.")"},
      {Json("\xF0\x9F\x9B\xA2"), R"("\ud83d\udee2")"},  // above U+FFFF: a surrogate pair
      {Json("\xFF"), R"("\ufffd")"},                    // stray byte: replacement character
      {Json::parse(R"({"b": 1, "a": [1, 2.5, "x"], "c": {}})"),
       R"({"b": 1, "a": [1, 2.5, "x"], "c": {}})"},
      {Json::parse(
           R"({"k\"ey": 1, "\u00e9": 2, "a key that runs on past forty-eight characters, yes": 3})"),
       R"({"k\"ey": 1, "\u00e9": 2, "a key that runs on past forty-eight characters, yes": 3})"},  // keys of each form
      {Json("a plain value that runs on past forty-eight characters"),
       R"("a plain value that runs on past forty-eight characters")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(core::write_json(c.value), c.want);
  }
}

// Reals with a few decimals take a shorter path than the rest; either way the text is the
// decimal as written, without trailing zeros, for thousands of measured-looking values.
TEST(WriteJson, FewDecimalsAsWritten) {
  for (int decimals = 0; decimals <= 5; ++decimals) {
    for (long long n = -2'000'003; n <= 90'000'000'000LL; n = n < 1000 ? n + 997 : n * 3 + 1) {
      const double value = static_cast<double>(n) / std::pow(10.0, decimals);
      char fixed[64];
      std::snprintf(fixed, sizeof fixed, "%.*f", decimals, value);
      std::string want = fixed;
      if (decimals > 0) {
        while (want.back() == '0') want.pop_back();
        if (want.back() == '.') want.pop_back();
      }
      want += want.find('.') == std::string::npos ? ".0" : "";
      if (value != 0 && std::fabs(value) < 1e-4) continue;  // written with an exponent
      SCOPED_TRACE(want);
      const std::string text = core::write_json(Json(value));
      EXPECT_EQ(text, want);
      EXPECT_EQ(core::read_json(text).get<double>(), value);
    }
  }
}

TEST(WriteJson, RefusesNonFiniteRealsWithoutWriting) {
  const double bad[] = {std::nan(""), std::numeric_limits<double>::infinity(),
                        -std::numeric_limits<double>::infinity()};
  for (double value : bad) {
    Json doc = {{"ok", 1}, {"deep", {{"list", {1.0, value}}}}};
    EXPECT_THROW(core::write_json(doc), core::ValueError);
    std::string out = "kept";
    EXPECT_THROW(core::append_json(doc, out), core::ValueError);
    EXPECT_EQ(out, "kept");
  }
}

TEST(ReadJson, KindsAndRoundTrips) {
  const Json doc = core::read_json(
      "\xEF\xBB\xBF {\"i\": 30, \"r\": 30.0, \"e\": 1e2, \"n\": -0, \"big\": 18446744073709551616,"
      " \"s\": \"\\u00e9\\ud83d\\udee2\", \"z\": null}  ");
  EXPECT_TRUE(doc["i"].is_number_integer());
  EXPECT_TRUE(doc["r"].is_number_float());
  EXPECT_TRUE(doc["e"].is_number_float());
  EXPECT_TRUE(doc["n"].is_number_integer());
  EXPECT_TRUE(doc["big"].is_number_float());  // beyond 64 bits: nearest real
  EXPECT_EQ(doc["s"].get<std::string>(), "\xC3\xA9\xF0\x9F\x9B\xA2");
  // Writing and reading back keeps every kind and the member order.
  const std::string text = core::write_json(doc);
  EXPECT_EQ(core::write_json(core::read_json(text)), text);
  EXPECT_EQ(core::read_json(text), doc);
}

TEST(ReadJson, NonFiniteTokensAndRepeatedKeys) {
  const Json doc = core::read_json(R"({"a": NaN, "b": Infinity, "c": -Infinity, "a": 2, "d": 3})");
  EXPECT_EQ(doc.size(), 4u);
  EXPECT_EQ(doc.begin().key(), "a");  // last value, first position
  EXPECT_EQ(doc["a"], 2);
  EXPECT_TRUE(std::isinf(doc["b"].get<double>()));
  EXPECT_LT(doc["c"].get<double>(), 0);

  // Many keys use the index path; the rule is the same.
  std::string many = "{";
  for (int i = 0; i < 100; ++i)
    many += "\"k" + std::to_string(i) + "\": " + std::to_string(i) + ", ";
  many += "\"k5\": \"last\"}";
  const Json big = core::read_json(many);
  EXPECT_EQ(big.size(), 100u);
  EXPECT_EQ(big["k5"], "last");
  EXPECT_EQ(std::next(big.begin(), 5).key(), "k5");
}

// Containers are gathered depth by depth in buffers that the next container at the same
// depth reuses: siblings of either kind, after deeper ones, must not see each other's values.
TEST(ReadJson, NestedContainersKeepTheirOwnValues) {
  struct Case {
    std::string_view text;
    std::string_view want;  // as the writer puts it
  };
  const Case cases[] = {
      {R"([{"a": [1, {"b": 2}], "c": {}}, [], {"a": 1, "a": [3]}, [[{}]]])",
       R"([{"a": [1, {"b": 2}], "c": {}}, [], {"a": [3]}, [[{}]]])"},  // mixed siblings
      {R"({"x": {"y": {"z": [1, 2]}}, "w": {"v": 1}, "u": [{"t": 0}]})",
       R"({"x": {"y": {"z": [1, 2]}}, "w": {"v": 1}, "u": [{"t": 0}]})"},  // shallower after deeper
      {R"([[1, 2, 3], [4], [], [5, [6, [7]]], 8])",
       R"([[1, 2, 3], [4], [], [5, [6, [7]]], 8])"},  // arrays of differing lengths
      {R"({"k": {"a": 1, "b": 2}, "k": {"c": 3}, "m": {"a": {"b": {}}}})",
       R"({"k": {"c": 3}, "m": {"a": {"b": {}}}})"},       // a repeated key holding an object
      {R"([{}, {"a": 1}, {}])", R"([{}, {"a": 1}, {}])"},  // an empty object after a full one
      {"  7 ", "7"},                                       // a lone value
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(core::write_json(core::read_json(c.text)), c.want);
  }
}

TEST(ReadJson, RefusesWhatIsNotOneJsonValue) {
  const std::string deep = std::string(600, '[') + std::string(600, ']');
  const std::string_view bad[] = {
      "",                            // nothing
      "{} x",                        // trailing text
      std::string_view("{}\0x", 4),  // trailing text after a NUL byte
      "{\"a\": 1,}",                 // trailing comma
      "\"\xC3\x28\"",                // bad UTF-8
      "{'a': 1}",                    // single quotes
      "nan",                         // the token is case-sensitive
      deep,                          // too deep
  };
  for (std::string_view text : bad) {
    SCOPED_TRACE(text.substr(0, 20));
    EXPECT_THROW(core::read_json(text), core::ValueError);
  }
}

TEST(Document, MemberReportsTheMissingKey) {
  const Json doc = {{"wells", Json::array()}};
  EXPECT_TRUE(core::member(doc, "wells").is_array());
  try {
    core::member(doc, "daily");
    FAIL();
  } catch (const core::MissingKey& e) {
    EXPECT_STREQ(e.what(), "'daily'");
    EXPECT_EQ(e.key(), "daily");
  }
  EXPECT_EQ(core::find_member(doc, "daily"), nullptr);
  EXPECT_THROW(core::member(Json(3), "wells"), core::TypeMismatch);
}

}  // namespace
