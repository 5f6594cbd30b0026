// app/cli.hpp — the command line: three long options and the usual help option.
#pragma once
#include <stdexcept>
#include <string>
#include <vector>

namespace app {

// What the command line asks for.
struct Options {
  long long port = 0;        // a whole number; the range 0..65535 is checked when binding
  bool open_browser = true;  // false with --no-browser
  std::string data_dir;      // empty: the default data folder
  bool help = false;         // -h or --help
};

// A command line that cannot be obeyed; what() names the fault in one line.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Reads the arguments after the program name. Options may be shortened to a unique
// prefix, take their value as the next argument or after "=", and the last occurrence
// wins. Throws UsageError for an unknown or ambiguous option, a positional argument, a
// missing value, a value given to the flag, or a --port that is not a whole number.
Options parse_command_line(const std::vector<std::string>& args);

// The one-line usage summary.
std::string usage_line();

// The usage summary followed by the list of options, for --help.
std::string help_text();

}  // namespace app
