/*
 * Feeds argument lists to app::parse_command_line and checks either the Options it returns or that
 * it throws UsageError. The parser judges only the form of the arguments: a port outside the valid
 * range passes through, to be refused when it is bound. The help text is checked against the usage
 * line and the option names.
 */
#include "app/cli.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {
using Args = std::vector<std::string>;

TEST(ParseCommandLine, ReadsOptionsInEveryAcceptedForm) {
  struct Case {
    const char* why;
    Args args;
    long long port;
    bool open_browser;
    std::string data_dir;
    bool help;
  };
  // A prefix is accepted when it fits one option only, and a repeated option keeps its last value:
  // --po=1 followed by --port 2 gives 2. Only the first = separates name and value, so a=b
  // survives whole. The port is a long long that stops at LLONG_MAX instead of wrapping round.
  const Case cases[] = {
      {"defaults", {}, 0, true, "", false},
      {"value as next argument", {"--port", "8080"}, 8080, true, "", false},
      {"value after =", {"--port=8080"}, 8080, true, "", false},
      {"unique prefixes, last value wins",
       {"--po=1", "--no", "--d", "a", "--port", "2", "--data-dir=b"},
       2,
       false,
       "b",
       false},
      {"empty value after =", {"--data-dir="}, 0, true, "", false},
      {"empty value as next argument", {"--data-dir", ""}, 0, true, "", false},
      {"a value may hold =", {"--data-dir=a=b"}, 0, true, "a=b", false},
      {"negative whole number is left for the bind to refuse",
       {"--port", "-5"},
       -5,
       true,
       "",
       false},
      {"out of range is left for the bind to refuse", {"--port", "70000"}, 70000, true, "", false},
      {"too long for any integer saturates",
       {"--port", "99999999999999999999999"},
       LLONG_MAX,
       true,
       "",
       false},
      {"short help", {"-h"}, 0, true, "", true},
      {"help by prefix", {"--he"}, 0, true, "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const app::Options options = app::parse_command_line(c.args);
    EXPECT_EQ(options.port, c.port);
    EXPECT_EQ(options.open_browser, c.open_browser);
    EXPECT_EQ(options.data_dir, c.data_dir);
    EXPECT_EQ(options.help, c.help);
  }
}

TEST(ParseCommandLine, RefusesUsageErrors) {
  const struct {
    const char* why;
    // Compare with the accepted forms: -5 may follow --port, but --no-browser may not serve as a
    // value for --data-dir. An empty value suits the directory but not the port. After a bare --,
    // even --port counts as positional.
    Args args;
  } cases[] = {
      {"unknown option", {"--bogus"}},
      {"positional argument", {"extra"}},
      {"positional argument after --", {"--", "--port"}},
      {"missing value at the end", {"--port"}},
      {"an option where the value belongs", {"--data-dir", "--no-browser"}},
      {"port not a number", {"--port", "abc"}},
      {"port with a fraction", {"--port=1.5"}},
      {"empty port", {"--port="}},
      {"value given to the flag", {"--no-browser=yes"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_THROW(app::parse_command_line(c.args), app::UsageError);
  }
}

TEST(HelpText, ListsEveryOption) {
  const std::string help = app::help_text();
  // The help has to open with the usage line itself, so the two cannot drift apart.
  EXPECT_TRUE(help.starts_with(app::usage_line()));
  for (const char* option : {"--port", "--no-browser", "--data-dir", "--help"})
    EXPECT_NE(help.find(option), std::string::npos) << option;
}
}  // namespace
