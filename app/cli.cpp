/*
 * Turns the program's arguments into an Options value in three stages. Joined empty values are
 * first split in two, Boost's parser then matches the tokens against the option list, and a loop
 * over its result checks and copies the values. Faults found by the parser or the loop leave as
 * UsageError, so a caller has one type to catch. The same option list also feeds the help text.
 */
#include "app/cli.hpp"

#include "core/text.hpp"

#include <boost/program_options.hpp>

#include <algorithm>
#include <charconv>
#include <climits>
#include <sstream>
#include <string_view>

namespace app {
namespace {
namespace po = boost::program_options;

po::options_description option_list() {
  po::options_description options("Options");
  options.add_options()("port", po::value<std::string>()->value_name("N"),
                        "port of the listener on 127.0.0.1 (default 0: a free port)")(
      "no-browser", "do not open the web browser")(
      "data-dir", po::value<std::string>()->value_name("PATH"),
      "folder for projects.sqlite and session-url.txt")("help,h", "show this help and exit");
  return options;
}

// Text that a command-line user would take for a negative number rather than an option.
bool looks_negative_number(std::string_view text) {
  if (text.size() < 2 || text.front() != '-') return false;
  text.remove_prefix(1);
  const auto dot = text.find('.');
  const std::string_view whole = text.substr(0, dot);
  const std::string_view fraction = dot == std::string_view::npos ? "" : text.substr(dot + 1);
  const auto all_digits = [](std::string_view s) {
    return std::all_of(s.begin(), s.end(), core::is_digit);
  };
  // With a point, digits must follow it but need not precede it: "-.5" passes because all_of is
  // true for the empty whole part, while "-5." and "-1.2.3" fail.
  if (dot == std::string_view::npos) return all_digits(whole);
  return all_digits(whole) && !fraction.empty() && all_digits(fraction);
}

// A value taken from the next argument that is itself an option means the value is missing.
bool takes_option_as_value(const po::option& option) {
  // Two tokens mean the value stood apart from its name, as in "--data-dir -x"; "--data-dir=-x" is
  // one token and keeps its dash.
  if (option.original_tokens.size() != 2 || option.value.size() != 1) return false;
  const std::string& value = option.value.front();
  return value.size() > 1 && value.front() == '-' && !looks_negative_number(value);
}

// "--name=" is an empty value; the parser only takes one as a separate argument.
std::vector<std::string> split_empty_values(const std::vector<std::string>& args) {
  std::vector<std::string> out;
  for (const std::string& arg : args) {
    // The first "=" must also be the last character, so "--data-dir=" becomes "--data-dir" and "",
    // while "--data-dir=a=" stays whole.
    const bool empty_joined = arg.size() > 3 && arg.starts_with("--") && arg.back() == '=' &&
                              arg.find('=') == arg.size() - 1;
    if (!empty_joined) {
      out.push_back(arg);
      continue;
    }
    out.push_back(arg.substr(0, arg.size() - 1));
    out.emplace_back();
  }
  return out;
}

// A whole number with an optional sign; beyond the range of long long it saturates, since
// such a port is refused when binding anyway.
long long parse_port(const std::string& text) {
  const std::optional<core::SignedDigits> number = core::sign_and_digits(text);
  if (!number) throw UsageError("--port needs a whole number, not '" + text + "'");
  const std::string_view digits = number->digits;
  long long value = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // The digits come without their sign, so overflow looks the same both ways and the sign picks
  // the end of the range.
  if (ec == std::errc::result_out_of_range) return number->negative ? LLONG_MIN : LLONG_MAX;
  return number->negative ? -value : value;
}
}  // namespace

Options parse_command_line(const std::vector<std::string>& args) {
  po::parsed_options parsed(nullptr);
  try {
    // The result also keeps a pointer to the option list, a temporary gone after this statement,
    // so read only parsed.options later; it owns its strings.
    parsed = po::command_line_parser(split_empty_values(args))
                 .options(option_list())
                 .style(po::command_line_style::unix_style)
                 .run();
  } catch (const po::error& e) {
    throw UsageError(e.what());
  }
  Options options;
  for (const po::option& option : parsed.options) {
    if (option.string_key.empty() || option.position_key >= 0)
      throw UsageError("unexpected argument '" + option.value.front() + "'");
    if (takes_option_as_value(option))
      throw UsageError("the required argument for option '--" + option.string_key + "' is missing");
    // Keys are full names here even for "-h" or a shortened "--po", since the parser replaces
    // them.
    if (option.string_key == "port") options.port = parse_port(option.value.front());
    if (option.string_key == "no-browser") options.open_browser = false;
    if (option.string_key == "data-dir") options.data_dir = option.value.front();
    if (option.string_key == "help") options.help = true;
  }
  return options;
}

std::string usage_line() {
  return "usage: duneglass [-h] [--port N] [--no-browser] [--data-dir PATH]";
}

std::string help_text() {
  std::ostringstream out;
  out << usage_line() << "\n\nKelvaro Duneglass: daily production surveillance on 127.0.0.1.\n\n"
      << option_list();
  return out.str();
}

}  // namespace app
