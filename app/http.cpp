/*
 * Translates between HTTP text and the structs used by the routes and the handler. On the way in,
 * Beast parses the head, the target is split into path and query, and the query is decoded into
 * pairs that are looked up by key. On the way out, a reply is built with its body complete, and
 * its head is then written from the body's size. The functions share no state; those returning
 * views need the caller's text to stay alive.
 */
#include "app/http.hpp"

#include "core/text.hpp"

#include <boost/asio/buffer.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/status.hpp>

#include <cstdint>
#include <cstdio>
#include <ctime>

namespace app {
namespace {
namespace http = boost::beast::http;

bool is_content_length_line(std::string_view line) {
  constexpr std::string_view NAME = "content-length:";
  return core::equals_ignoring_case(line.substr(0, NAME.size()), NAME);
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Turns "a%2Fb+%zz" into "a/b %zz". UTF-8 is repaired only after the whole text is decoded,
// because one character can span several escapes, as in "%C3%A9".
std::string form_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      out += ' ';
      continue;
    }
    // Both digits must lie inside the text, so a trailing "%4" is copied as it is; `low` reads its
    // digit only once `high` is known to be good.
    const int high = c == '%' && i + 2 < text.size() ? hex_digit(text[i + 1]) : -1;
    const int low = high >= 0 ? hex_digit(text[i + 2]) : -1;
    if (low < 0) {
      out += c;
      continue;
    }
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return core::repair_utf8(out);
}

// Length of the well-formed UTF-8 sequence at the start of `text` (not empty); 0 if none.
// The current time as an HTTP date, e.g. "Fri, 18 Dec 2026 10:29:19 GMT".
std::string http_date() {
  // Fixed English names, since HTTP dates must not follow the locale as strftime would.
  static constexpr const char* DAYS[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* MONTHS[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[40];
  std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", DAYS[utc.tm_wday],
                utc.tm_mday, MONTHS[utc.tm_mon], utc.tm_year + 1900, utc.tm_hour, utc.tm_min,
                utc.tm_sec);
  return text;
}

std::string reason_of(unsigned status) {
  return std::string(http::obsolete_reason(static_cast<http::status>(status)));
}
}  // namespace

// The HTTP parser refuses a Content-Length that is not a plain number, but such a value must
// reach the body rules (after the gate) as a value error, so those fields are taken out
// before parsing and put back into the fields afterwards.
std::optional<RequestHead> parse_head(std::string_view raw, std::size_t max_head_bytes) {
  std::string masked;
  std::vector<std::pair<std::string, std::string>> lengths;
  // The first line is the request line and goes to the parser whatever it starts with.
  bool request_line = true;
  while (!raw.empty()) {
    const auto end = raw.find("\r\n");
    const std::string_view line =
        raw.substr(0, end == std::string_view::npos ? raw.size() : end + 2);
    raw.remove_prefix(line.size());
    if (!request_line && is_content_length_line(line)) {
      // 15 is the length of the name with its colon, 14 without it, and 17 adds the line's CRLF.
      // "Content-Length: 12" with CRLF has 20 characters, so 3 are taken, " 12", and trimmed to
      // "12".
      const std::string_view value = line.substr(15, line.size() - 17);
      lengths.emplace_back(std::string(line.substr(0, 14)), std::string(core::trim_blanks(value)));
      continue;
    }
    request_line = false;
    masked += line;
  }
  http::request_parser<http::empty_body> parser;
  parser.header_limit(static_cast<std::uint32_t>(max_head_bytes));
  parser.eager(false);
  boost::beast::error_code ec;
  parser.put(boost::asio::buffer(masked), ec);
  // need_more is no failure once the header is done; a head that stops before its blank line fails
  // the first test.
  if (!parser.is_header_done() || (ec && ec != http::error::need_more)) return std::nullopt;
  const auto& message = parser.get();
  RequestHead head{.method = std::string(message.method_string()),
                   .target = std::string(message.target()),
                   .fields = {},
                   .version = message.version()};
  for (const auto& field : message)
    head.fields.emplace_back(std::string(field.name_string()), std::string(field.value()));
  // Repeated lengths all survive in their order, which lets announced_body_size compare them.
  head.fields.insert(head.fields.end(), lengths.begin(), lengths.end());
  return head;
}

std::optional<std::string_view> field_value(const RequestHead& head, std::string_view name) {
  for (const auto& [key, value] : head.fields)
    if (core::equals_ignoring_case(key, name)) return value;
  return std::nullopt;
}

Target split_target(std::string_view target) {
  // The fragment goes first, so a "?" inside it starts no query: "/a#x?y" gives the path "/a" and
  // an empty query.
  const auto hash = target.find('#');
  if (hash != std::string_view::npos) target = target.substr(0, hash);
  const auto mark = target.find('?');
  if (mark == std::string_view::npos) return {.path = target, .query = {}};
  return {.path = target.substr(0, mark), .query = target.substr(mark + 1)};
}

// Splits before decoding, so an escaped "&" or "=" stays inside its value: "a=1&b&c=&d=x%26y"
// gives a=1 and d="x&y". The first "=" divides a pair, so "a=b=c" has the value "b=c".
Query parse_query(std::string_view query) {
  Query out;
  while (!query.empty()) {
    const auto amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
    const auto eq = pair.find('=');
    if (eq == std::string_view::npos || eq + 1 == pair.size()) continue;
    out.emplace_back(form_decode(pair.substr(0, eq)), form_decode(pair.substr(eq + 1)));
  }
  return out;
}

// Since parse_query already drops empty values, "well=&well=A" yields "A" here.
std::optional<std::string> first_value(const Query& query, std::string_view key) {
  for (const auto& [k, v] : query) {
    if (k != key) continue;
    if (v.empty()) return std::nullopt;
    return v;
  }
  return std::nullopt;
}

Reply json_reply(const core::Json& value, unsigned status) {
  return {.status = status, .body = core::write_json(value), .download = {}};
}

Reply error_reply(unsigned status, std::string_view text) {
  // Failure texts can carry request bytes; the writer takes only well-formed text.
  core::Json body = core::Json::object();
  body["error"] = core::repair_utf8(text);
  // The handler calls this from its catch clauses, where a second exception would escape them, so
  // a failing writer is answered with fixed text.
  try {
    return Reply{.status = status, .body = core::write_json(body), .download = {}};
  } catch (const std::exception&) {
    return Reply{
        .status = status, .body = R"({"error": "Unable to complete request."})", .download = {}};
  }
}

Reply http_error_reply(unsigned status) {
  return Reply{.status = status,
               .content_type = "text/plain; charset=utf-8",
               .body = std::to_string(status) + " " + reason_of(status) + "\n",
               .download = {}};
}

std::string serialize_head(const Reply& reply) {
  std::string out;
  out.reserve(512);
  out += "HTTP/1.0 " + std::to_string(reply.status) + " " + reason_of(reply.status) + "\r\n";
  out += "Server: Duneglass\r\n";
  out += "Date: " + http_date() + "\r\n";
  out += "Content-Type: " + reply.content_type + "\r\n";
  // Measured through bytes(), so a shared body is counted although `body` is then empty.
  out += "Content-Length: " + std::to_string(reply.bytes().size()) + "\r\n";
  out += "Cache-Control: no-store\r\n";
  out += "X-Content-Type-Options: nosniff\r\n";
  out += "Referrer-Policy: no-referrer\r\n";
  // The name is placed between the quotes unescaped, so it must hold no quote or line break.
  if (!reply.download.empty())
    out += "Content-Disposition: attachment; filename=\"" + reply.download + "\"\r\n";
  out += "\r\n";
  return out;
}

}  // namespace app
